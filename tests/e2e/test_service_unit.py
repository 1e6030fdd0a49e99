"""The systemd unit: it passes systemd's own checks, and the server runs under its
restrictions, started the way the unit starts it, serving and writing uploads.

systemd is not the init of the machines these tests run on, so the unit cannot be
started by it (systemd-run needs a running manager). The start is rebuilt instead from
the unit file itself: its environment (with its state and runtime folders moved below
a scratch folder), its umask, its user (as root: "nobody" stands in for the service's
user, which the tests must not create), no new privileges, and the two restrictions a
program can break by what it does at run time, with the kernel's own mechanisms:
MemoryDenyWriteExecute= as the kernel's memory-deny-write-execute switch and
SystemCallFilter= as a seccomp filter of the same system calls, expanded by
systemd-analyze. The file-system restrictions (ProtectSystem=strict with its
ReadWritePaths=) are checked on the unit: its writable paths cover the state folder
and the host directories' default home."""

import ctypes
import errno
import ftplib
import io
import os
import pwd
import re
import shutil
import subprocess
import tempfile
import unittest

import wharfside

try:
    import seccomp
except ImportError:  # python3-seccomp (scripts/packages)
    seccomp = None

UNIT = os.path.join(wharfside.SOURCE, "scripts", "wharfside.service")
STATE = "/var/lib/wharfside"
RUNTIME = "/run/wharfside"
DATA = "/srv/ftp"
PR_SET_NO_NEW_PRIVS = 38
PR_SET_MDWE = 65
PR_MDWE_REFUSE_EXEC_GAIN = 1


def unit_settings():
    """The [Service] assignments of the unit, each key with its values in order."""
    settings = {}
    section = None
    with open(UNIT) as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            if line.startswith("["):
                section = line
                continue
            key, _, value = line.partition("=")
            if section == "[Service]":
                settings.setdefault(key, []).append(value)
    return settings


def installed_unit(folder, executable):
    """The unit as scripts/install-service writes it: ExecStart runs `executable`."""
    with open(UNIT) as f:
        text = re.sub(r"^ExecStart=.*$", f"ExecStart={executable} -s", f.read(), flags=re.MULTILINE)
    path = os.path.join(folder, "wharfside.service")
    with open(path, "w") as f:
        f.write(text)
    return path


def system_calls(group):
    """The system calls of a systemd filter group, nested groups expanded."""
    listing = subprocess.run(["systemd-analyze", "syscall-filter"], capture_output=True,
                             text=True, check=True).stdout
    groups, current = {}, None
    for line in listing.splitlines():
        if line.startswith("@"):
            current = groups.setdefault(line.strip(), [])
        elif line.startswith(" ") and current is not None and not line.strip().startswith("#"):
            current.append(line.strip())
        elif not line.strip():
            current = None

    def expand(name, seen):
        if name in seen:
            return set()
        seen.add(name)
        calls = set()
        for member in groups.get(name, []):
            calls |= expand(member, seen) if member.startswith("@") else {member}
        return calls

    return expand(group, set())


def restrictions(unit):
    """What the child does just before it becomes the server: the unit's restrictions."""
    assert unit["NoNewPrivileges"] == ["yes"] and unit["MemoryDenyWriteExecute"] == ["yes"]
    (filter_group,) = unit["SystemCallFilter"]
    error = getattr(errno, unit.get("SystemCallErrorNumber", [""])[0], None)
    syscall_filter = seccomp.SyscallFilter(
        defaction=seccomp.ERRNO(error) if error else seccomp.KILL_PROCESS)
    for call in sorted(system_calls(filter_group)):
        try:
            syscall_filter.add_rule(seccomp.ALLOW, call)
        except (RuntimeError, ValueError):
            pass  # unknown on this architecture or to this libseccomp
    libc = ctypes.CDLL(None, use_errno=True)

    def apply():
        if libc.prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 or \
                libc.prctl(PR_SET_MDWE, PR_MDWE_REFUSE_EXEC_GAIN, 0, 0, 0) != 0:
            raise OSError(ctypes.get_errno(), "prctl")
        syscall_filter.load()

    return apply


@unittest.skipUnless(shutil.which("systemd-analyze"), "systemd-analyze is missing (package systemd)")
class ServiceUnit(unittest.TestCase):
    def test_systemd_accepts_the_installed_unit(self):
        folder = self.enterContext(tempfile.TemporaryDirectory(prefix="wharfside-unit-"))
        path = installed_unit(folder, wharfside.FTP_BINARY)
        verify = subprocess.run(["systemd-analyze", "verify", "--man=no", path],
                                capture_output=True, text=True, timeout=60)
        # An unknown or misspelt setting is only a warning: no output at all is the pass.
        self.assertEqual((verify.returncode, verify.stdout + verify.stderr), (0, ""))
        security = subprocess.run(["systemd-analyze", "security", "--offline=true", path],
                                  capture_output=True, text=True, timeout=60)
        for setting in ("ProtectSystem=", "SystemCallFilter=~@mount", "RestrictNamespaces=~user",
                        "LockPersonality=", "MemoryDenyWriteExecute=", "RestrictSUIDSGID=",
                        "ProtectClock=", "ProtectKernelLogs="):
            self.assertRegex(security.stdout, r"(?m)^✓ " + re.escape(setting), setting)

        unit = unit_settings()
        writable = " ".join(unit["ReadWritePaths"]).split()
        self.assertEqual(unit["ProtectSystem"], ["strict"])
        self.assertIn(STATE, writable)
        self.assertIn("-" + DATA, writable)  # optional: the host directories may live elsewhere
        self.assertTrue(all(v.startswith(STATE) or v.startswith(RUNTIME)
                            for e in unit["Environment"] for v in [e.partition("=")[2]]
                            if v.startswith("/")), unit["Environment"])

    @unittest.skipUnless(seccomp, "python3-seccomp is missing")
    def test_the_server_serves_and_stores_uploads_under_the_units_restrictions(self):
        unit = unit_settings()
        for backend in wharfside.BACKENDS:
            with self.subTest(backend=backend), wharfside.Server(backend, start=False) as server:
                self.serve_under_the_unit(server, unit)

    def serve_under_the_unit(self, server, unit):
        # The unit's folders below the server's scratch folder, its database included.
        state, runtime, data = (os.path.join(server.dir, p) for p in ("state", "run-wharfside", "srv"))
        moved = lambda v: v.replace(STATE, state).replace(RUNTIME, runtime)
        env = {"PATH": os.environ["PATH"], "ODBCSYSINI": os.environ.get("ODBCSYSINI", "")}
        # A checked build keeps its sanitizers' settings; the leak check at exit needs
        # ptrace, which the unit's system call filter refuses as it should.
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
            if name in os.environ:
                env[name] = os.environ[name]
        if "ASAN_OPTIONS" in env:
            env["ASAN_OPTIONS"] += ":detect_leaks=0"
        env.update(moved(e).split("=", 1) for e in unit["Environment"])
        os.makedirs(os.path.dirname(env["XDG_CONFIG_HOME"]), exist_ok=True)
        shutil.copytree(server.env["XDG_CONFIG_HOME"], env["XDG_CONFIG_HOME"])
        shutil.copy(server.env["ODBCINI"], env["ODBCINI"])
        os.makedirs(runtime, mode=0o700)
        os.makedirs(data)
        account = {}
        if os.geteuid() == 0:
            nobody = pwd.getpwnam("nobody")
            account = {"user": nobody.pw_uid, "group": nobody.pw_gid, "extra_groups": []}
            for top, folders, files in os.walk(server.dir):
                for name in [top] + [os.path.join(top, n) for n in folders + files]:
                    os.chown(name, nobody.pw_uid, nobody.pw_gid)
            os.chmod(server.dir, 0o711)
            # The harness's copy of the driver list must be readable to the user too.
            if env["ODBCSYSINI"]:
                os.chmod(env["ODBCSYSINI"], 0o755)
        umask = int(unit["UMask"][0], 8)
        apply = restrictions(unit)

        def run(*args, **kwargs):
            return subprocess.Popen([wharfside.FTP_BINARY, *args], env=env, umask=umask,
                                    preexec_fn=apply, **account, **kwargs)

        # The administration as the README gives it: the same program as the service's
        # user, which then owns the host directory it creates.
        add = run("user", "add", "alice", "--password-stdin", "--dir", os.path.join(data, "alice"),
                  "--yes", stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        out, err = add.communicate(b"sesame\n", timeout=60)
        self.assertEqual(add.returncode, 0, err)

        with open(os.path.join(server.dir, "service.stderr"), "wb") as log:
            server.process = run("-s", stdout=subprocess.DEVNULL, stderr=log)
            server.stderr_path = log.name
            wharfside.wait_until(server._listening, timeout=20, what="the server to listen")
            with ftplib.FTP() as ftp:
                ftp.connect("127.0.0.1", server.port, timeout=30)
                ftp.login("alice", "sesame")
                payload = os.urandom(200_000)
                # The session starts in the user's directory, /alice.
                ftp.storbinary("STOR up.bin", io.BytesIO(payload))
                received = io.BytesIO()
                ftp.retrbinary("RETR up.bin", received.write)
                self.assertEqual(received.getvalue(), payload)
                self.assertEqual(ftp.nlst(), ["up.bin"])
            self.assertEqual(server.stop(), 0, server.stderr())
        stored = os.path.join(data, "alice", "up.bin")
        with open(stored, "rb") as f:
            self.assertEqual(f.read(), payload)
        info = os.stat(stored)
        self.assertEqual(info.st_mode & 0o077, 0)  # the unit's UMask=0077
        if account:
            self.assertEqual(info.st_uid, account["user"])


if __name__ == "__main__":
    unittest.main()
