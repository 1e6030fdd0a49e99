"""The Debian packages as an administrator meets them: what they hold and depend on, the
program run from the unpacked files (libraries and console found from the installed
paths, a database made with the packaged initdb, a user added, an FTP login), and an
installation with apt into a clean Debian root: the service user, its state and database,
the enabled unit, an administration command as the service user, a login against the
installed server, and a purge that takes the state away.

Environment: WHARFSIDE_PACKAGE_DIR, the folder holding wharfside_*.deb and
wharfside-console_*.deb (scripts/test-package builds them there; without it the packages
are built into a scratch folder first); WHARFSIDE_PACKAGE_ROOT, a tarball of a bookworm
minbase root to install into (made with debootstrap and kept there when missing). The
installation needs root, debootstrap and the Debian mirror, and is skipped without them."""

import contextlib
import ftplib
import glob
import io
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import wharfside  # noqa: E402  (free ports, waiting on conditions)

SOURCE = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
ARCH = subprocess.run(["dpkg", "--print-architecture"], capture_output=True, text=True).stdout.strip()
TRIPLET = subprocess.run(["dpkg-architecture", "-qDEB_HOST_MULTIARCH"], capture_output=True,
                         text=True).stdout.strip() or "x86_64-linux-gnu"
PRIVATE = f"usr/lib/{TRIPLET}/wharfside"
MIRROR = os.environ.get("WHARFSIDE_PACKAGE_MIRROR", "http://deb.debian.org/debian")
_scratch = []


def package_dir():
    folder = os.environ.get("WHARFSIDE_PACKAGE_DIR")
    if folder:
        return folder
    if not _scratch:
        _scratch.append(tempfile.mkdtemp(prefix="wharfside-debs-"))
        subprocess.run([os.path.join(SOURCE, "scripts", "package"), _scratch[0]], check=True,
                       stdout=subprocess.DEVNULL)
    return _scratch[0]


def deb(name):
    found = glob.glob(os.path.join(package_dir(), f"{name}_*_{ARCH}.deb"))
    assert len(found) == 1, f"expected one {name} package in {package_dir()}: {found}"
    return found[0]


def field(path, name):
    return subprocess.run(["dpkg-deb", "--field", path, name], capture_output=True, text=True,
                          check=True).stdout.strip()


def contents(path):
    """{path: (mode, link target)} of a package's files, without the leading '.'."""
    listing = subprocess.run(["dpkg-deb", "--contents", path], capture_output=True, text=True,
                             check=True).stdout
    files = {}
    for line in listing.splitlines():
        parts = line.split(None, 5)
        name, _, target = parts[5].partition(" -> ")
        files[name[1:].rstrip("/")] = (parts[0], target)
    return files


def dependency_names(text):
    return {re.split(r"[ (]", alternative.strip())[0]
            for clause in text.split(",") if clause.strip() for alternative in clause.split("|")}


def settings_file(home, port):
    folder = os.path.join(home, ".config", "Corvane")
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, "Wharfside.conf")
    with open(path, "w") as f:
        f.write(f"[Settings]\nPort={port}\n")
    os.chmod(path, 0o600)


def log_in_and_upload(port, login, password):
    """Logs in, uploads a file and lists it; returns the listing."""
    ftp = ftplib.FTP()
    ftp.connect("127.0.0.1", port, timeout=10)
    try:
        ftp.login(login, password)
        ftp.storbinary("STOR hello.txt", io.BytesIO(b"hello\n"))
        return ftp.nlst()
    finally:
        ftp.close()


class Contents(unittest.TestCase):

    def test_the_server_package_holds_the_program_and_what_it_needs(self):
        server = contents(deb("wharfside"))
        for path in ("/usr/sbin/wharfside", f"/{PRIVATE}/libturnstile.so.1",
                     "/lib/systemd/system/wharfside.service", "/usr/share/man/man8/wharfside.8.gz",
                     "/usr/share/bash-completion/completions/wharfside",
                     "/usr/share/wharfside/db/sqlite/schema.sql",
                     "/usr/share/wharfside/db/postgresql/schema.sql",
                     "/usr/share/wharfside/scripts/initdb",
                     "/usr/share/doc/wharfside/copyright"):
            self.assertIn(path, server)
        self.assertTrue(server["/usr/sbin/wharfside"][0].startswith("-rwxr-xr-x"))
        # A private library: no development link, and no console in the server package.
        self.assertNotIn(f"/{PRIVATE}/libturnstile.so", server)
        self.assertFalse([p for p in server if "console" in p])
        console = contents(deb("wharfside-console"))
        self.assertIn(f"/{PRIVATE}/libwharfside_console.so", console)

    def test_dependencies_are_debian_packages_and_the_server_needs_no_window_system(self):
        server = field(deb("wharfside"), "Depends")
        names = dependency_names(server)
        # Loaded at run time, so the program's libraries do not show them.
        self.assertLessEqual({"libqt6core6", "libqt6network6", "libodbc2", "libsqliteodbc",
                              "sqlite3", "libc6"}, names)
        self.assertFalse({"libqt6gui6", "libqt6widgets6"} & names, server)
        version = field(deb("wharfside"), "Version")
        console = field(deb("wharfside-console"), "Depends")
        self.assertIn(f"wharfside (= {version})", console)
        self.assertIn("libqt6widgets6", dependency_names(console))
        known = subprocess.run(["apt-cache", "show", *sorted(names | dependency_names(console)
                                                            - {"wharfside"})],
                               capture_output=True, text=True)
        self.assertEqual(known.returncode, 0, known.stderr)
        info = subprocess.run(["dpkg-deb", "--info", deb("wharfside")], capture_output=True,
                              text=True, check=True).stdout
        for script in ("postinst", "prerm", "postrm"):
            self.assertRegex(info, rf"\b{script}\b")


class Unpacked(unittest.TestCase):
    """The packages unpacked (dpkg -x) and the program run from there: everything it
    loads comes from the installed paths, relative to the program."""

    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="wharfside-unpacked-")
        for name in ("wharfside", "wharfside-console"):
            subprocess.run(["dpkg", "-x", deb(name), cls.root], check=True)
        cls.program = os.path.join(cls.root, "usr/sbin/wharfside")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def environment(self, home):
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_CONFIG_HOME",
                            "XDG_RUNTIME_DIR", "LD_LIBRARY_PATH")}
        env.update(HOME=home, ODBCINI=os.path.join(home, ".odbc.ini"),
                   XDG_RUNTIME_DIR=os.path.join(home, "run"))
        os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
        return env

    def test_the_man_page_and_the_completion_follow_the_program(self):
        version = subprocess.run([self.program, "--version"], capture_output=True, text=True)
        self.assertEqual(version.returncode, 0, version.stderr)
        page = subprocess.run(["man", "-l", "-P", "cat",
                               os.path.join(self.root, "usr/share/man/man8/wharfside.8.gz")],
                              capture_output=True, text=True, env={**os.environ, "MANWIDTH": "100"})
        self.assertIn(version.stdout.split()[1], page.stdout)
        for text in ("wharfside [-s]", "--hash-password", "user add", "report users",
                     "/var/lib/wharfside/.odbc.ini"):
            self.assertIn(text, page.stdout)
        completion = os.path.join(self.root, "usr/share/bash-completion/completions/wharfside")
        cases = [("wharfside us", "user"), ("wharfside user a", "add"),
                 ("wharfside --config /tmp user a", "add"),
                 ("wharfside user add --password-s", "--password-stdin"),
                 ("wharfside report u", "users"), ("wharfside --vers", "--version")]
        for line, expected in cases:
            with self.subTest(line=line):
                words = line.split(" ")
                script = (f"source {completion}; PATH={os.path.dirname(self.program)}:$PATH; "
                          f"COMP_WORDS=({line}); COMP_CWORD={len(words) - 1}; _wharfside; "
                          "printf '%s\\n' \"${COMPREPLY[@]}\"")
                done = subprocess.run(["bash", "-c", script], capture_output=True, text=True)
                self.assertEqual(done.stdout.split(), [expected], done.stderr)

    def test_a_user_added_with_the_unpacked_program_logs_in(self):
        home = tempfile.mkdtemp(prefix="wharfside-home-")
        self.addCleanup(shutil.rmtree, home, True)
        env = self.environment(home)
        port = wharfside.free_port()
        settings_file(home, port)
        initdb = os.path.join(self.root, "usr/share/wharfside/scripts/initdb")
        made = subprocess.run([initdb, "--sqlite", os.path.join(home, "wharfside.db")], env=env,
                              capture_output=True, text=True)
        self.assertEqual(made.returncode, 0, made.stderr)
        added = subprocess.run([self.program, "user", "add", "alice", "--password-stdin", "--dir",
                                os.path.join(home, "ftp", "alice"), "--yes"], env=env,
                               input="S3cret\n", capture_output=True, text=True, timeout=60)
        self.assertEqual(added.returncode, 0, added.stderr)

        # A windowed start (offscreen) loads the packaged console; both libraries come
        # from the unpacked tree, found relative to the program.
        env.update(QT_QPA_PLATFORM="offscreen", QT_NO_GLIB="1")
        server = subprocess.Popen([self.program], env=env, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.PIPE, text=True)
        try:
            wharfside.wait_until(lambda: self.answers(port, server), timeout=30,
                                 what="the unpacked server to listen")
            with open(f"/proc/{server.pid}/maps") as f:
                mapped = {line.split()[-1] for line in f if "/" in line}
            for library in ("libturnstile.so.1.0.0", "libwharfside_console.so"):
                self.assertIn(os.path.join(self.root, PRIVATE, library), mapped)
            self.assertIn("hello.txt", log_in_and_upload(port, "alice", "S3cret"))
        finally:
            server.send_signal(signal.SIGTERM)
            _, stderr = server.communicate(timeout=30)
        self.assertEqual(server.returncode, 0, stderr)
        self.assertNotIn("cannot be shown", stderr)

    @staticmethod
    def answers(port, process):
        if process.poll() is not None:
            raise AssertionError(f"the server exited with {process.returncode}: "
                                 f"{process.stderr.read()}")
        with contextlib.suppress(OSError), ftplib.FTP() as ftp:
            ftp.connect("127.0.0.1", port, timeout=1)
            return True
        return False


def chroot_problem():
    """Why the packages cannot be installed into a clean root here, or None."""
    if os.geteuid() != 0:
        return "installing into a clean root needs root (chroot, mounts)"
    if not os.environ.get("WHARFSIDE_PACKAGE_ROOT") or \
            not os.path.exists(os.environ["WHARFSIDE_PACKAGE_ROOT"]):
        if not shutil.which("debootstrap"):
            return "debootstrap is not installed (apt-get install debootstrap)"
    return None


@unittest.skipIf(chroot_problem(), chroot_problem())
class InstalledWithApt(unittest.TestCase):
    """apt install ./wharfside_*.deb in a bookworm minbase root, as on a bare machine. The
    root shares this machine's network, so the installed server is reached over
    loopback; systemd does not run there, so the unit is enabled but nothing is
    started, and the test starts the program as the unit would, as its user."""

    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="wharfside-root-")
        cls.mounted = []
        try:
            cls.unpack_base_root()
            os.chmod(cls.root, 0o755)  # its "/": the service user must get in too
            shutil.copy("/etc/resolv.conf", os.path.join(cls.root, "etc/resolv.conf"))
            cls.mount("proc", "proc", "-t", "proc")
            shutil.copy(deb("wharfside"), os.path.join(cls.root, "tmp"))
            cls.install = cls.run_in_root(
                ["sh", "-c", "apt-get update -qq && DEBIAN_FRONTEND=noninteractive "
                 "apt-get install -y -q --no-install-recommends ./tmp/wharfside_*.deb"], check=False)
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        for point in reversed(cls.mounted):
            subprocess.run(["umount", point], check=False)
        if not any(os.path.ismount(p) for p in cls.mounted):
            shutil.rmtree(cls.root, ignore_errors=True)

    @classmethod
    def unpack_base_root(cls):
        cache = os.environ.get("WHARFSIDE_PACKAGE_ROOT")
        if cache and os.path.exists(cache):
            subprocess.run(["tar", "-xf", cache, "-C", cls.root], check=True)
            return
        made = subprocess.run(["debootstrap", "--variant=minbase", "bookworm", cls.root, MIRROR],
                              capture_output=True, text=True)
        if made.returncode != 0:
            raise unittest.SkipTest(f"debootstrap could not make a bookworm root from {MIRROR} "
                                    f"(no network to the mirror?): {made.stdout[-500:]}")
        if cache:
            subprocess.run(["tar", "-cf", cache, "-C", cls.root, "."], check=True)

    @classmethod
    def mount(cls, source, target, *options):
        point = os.path.join(cls.root, target)
        subprocess.run(["mount", *options, source, point], check=True)
        cls.mounted.append(point)

    @classmethod
    def run_in_root(cls, command, user=None, check=True, **kw):
        """Runs a command inside the root with a clean environment, as `user` if given
        (the way the unit starts the server: no login, the unit's environment)."""
        as_user = ["--userspec", f"{user}:{user}"] if user else []
        env = ["env", "-i", "PATH=/usr/sbin:/usr/bin:/sbin:/bin", "LANG=C.UTF-8"]
        if user:
            env.append("HOME=/var/lib/wharfside")
        done = subprocess.run(["chroot", *as_user, cls.root, *env, *command], capture_output=True,
                              text=True, **kw)
        if check:
            assert done.returncode == 0, f"{command}: {done.stdout[-2000:]}{done.stderr[-2000:]}"
        return done

    def path(self, inside):
        return os.path.join(self.root, inside.lstrip("/"))

    def test_installs_sets_up_the_service_serves_and_purges(self):
        self.assertEqual(self.install.returncode, 0, self.install.stdout[-3000:] + self.install.stderr)
        self.assertEqual(self.run_in_root(["wharfside", "--version"]).stdout.split()[0], "wharfside")
        # No window system came with it.
        for absent in ("libqt6gui6", "libqt6widgets6"):
            self.assertNotEqual(self.run_in_root(["dpkg", "-s", absent], check=False).returncode, 0)

        state = self.path("/var/lib/wharfside")
        owner = self.run_in_root(["stat", "-c", "%U %a", "/var/lib/wharfside",
                                  "/var/lib/wharfside/data/wharfside.db",
                                  "/var/lib/wharfside/.config/Corvane/Wharfside.conf"]).stdout
        self.assertEqual(owner.split("\n")[:3], ["wharfside 700", "wharfside 600", "wharfside 600"])
        with open(os.path.join(state, ".config/Corvane/Wharfside.conf")) as f:
            self.assertIn("Port=21", f.read())
        self.assertEqual(os.readlink(self.path(
            "/etc/systemd/system/multi-user.target.wants/wharfside.service")),
            "/lib/systemd/system/wharfside.service")

        # As the service user, the way the README says; then the server as the unit runs it
        # (on a free port: this machine may serve 21 itself).
        added = self.run_in_root(["wharfside", "user", "add", "alice", "--password-stdin",
                                  "--dir", "/srv/ftp/alice", "--yes"], user="wharfside",
                                 input="S3cret\n", check=False)
        self.assertEqual(added.returncode, 0, added.stderr)
        port = wharfside.free_port()
        settings_file(state, port)
        os.makedirs(self.path("/run/wharfside"), exist_ok=True)
        self.run_in_root(["chown", "wharfside:wharfside", "/run/wharfside",
                          "/var/lib/wharfside/.config/Corvane/Wharfside.conf"])
        server = subprocess.Popen(
            ["chroot", "--userspec=wharfside:wharfside", self.root, "env", "-i",
             "HOME=/var/lib/wharfside", "XDG_RUNTIME_DIR=/run/wharfside",
             "ODBCINI=/var/lib/wharfside/.odbc.ini", "/usr/sbin/wharfside", "-s"],
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        try:
            wharfside.wait_until(lambda: Unpacked.answers(port, server), timeout=30,
                                 what="the installed server to listen")
            self.assertIn("hello.txt", log_in_and_upload(port, "alice", "S3cret"))
        finally:
            server.send_signal(signal.SIGTERM)
            _, stderr = server.communicate(timeout=30)
        self.assertEqual(server.returncode, 0, stderr)
        self.assertTrue(os.path.isfile(self.path("/srv/ftp/alice/hello.txt")))

        purged = self.run_in_root(["apt-get", "purge", "-y", "-q", "wharfside"], check=False)
        self.assertEqual(purged.returncode, 0, purged.stderr)
        self.assertFalse(os.path.exists(state))
        self.assertFalse(os.path.lexists(self.path(
            "/etc/systemd/system/multi-user.target.wants/wharfside.service")))


def tearDownModule():
    for folder in _scratch:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    unittest.main()
