"""IPv6 beside IPv4, and the extended data commands: EPSV (and EPSV ALL) and EPRT over
both families, PASV's refusal on an IPv6 connection, the passive port range and the
announced address, the domain and address rules for IPv6 clients and IPv4-mapped ones,
and curl listing and downloading over IPv6."""

import contextlib
import hashlib
import os
import re
import socket
import subprocess
import unittest

import wharfside
from transfer_fixture import ServerPerClass, read_all
from wharfside import Raw, RawFrom

OPENING = "150 File status OK.  Opening data connection.\r\n"
DONE = "226 Transfer Complete.  Data connection closed.\r\n"


def ipv6_loopback():
    """Why ::1 cannot be used here, or None when it can."""
    try:
        with socket.socket(socket.AF_INET6) as s:
            s.bind(("::1", 0))
    except OSError as e:
        return f"this host cannot bind ::1 ({e}): no IPv6 to test"
    return None


NO_IPV6 = ipv6_loopback()


def link_local_url_host():
    """This host's own link-local address with its interface, as a URL writes it (the
    traffic never leaves the host), or None when it has none."""
    with contextlib.suppress(OSError), open("/proc/net/if_inet6") as f:
        for line in f:
            hexa, _, _, scope, _, name = line.split()
            if scope == "20":
                text = socket.inet_ntop(socket.AF_INET6, bytes.fromhex(hexa))
                return f"[{text}%25{name}]"
    return None


def epsv_port(raw):
    text = raw.cmd("EPSV")
    m = re.fullmatch(r"229 Entering Extended Passive Mode \(\|\|\|(\d+)\|\)\r\n", text)
    assert m, text
    return int(m.group(1))


@contextlib.contextmanager
def eprt_listener(host):
    """A listening socket for active mode, with the EPRT argument that names it."""
    family = socket.AF_INET6 if ":" in host else socket.AF_INET
    with socket.socket(family) as s:
        s.bind((host, 0))
        s.listen(1)
        s.settimeout(10)
        yield s, f"|{2 if family == socket.AF_INET6 else 1}|{host}|{s.getsockname()[1]}|"


class ExtendedCommands(ServerPerClass):
    """EPSV and EPRT on IPv4, and EPSV ALL."""

    def test_epsv_and_eprt_transfer_and_their_refusals(self):
        r = self.raw(self.user()[0])
        data = socket.create_connection(("127.0.0.1", epsv_port(r)))
        self.assertEqual(r.cmd("NLST"), OPENING)
        self.assertEqual(read_all(data), b"pub\r\n")
        self.assertEqual(r.reply(), DONE)
        with eprt_listener("127.0.0.1") as (lsock, argument):
            self.assertEqual(r.cmd("EPRT " + argument), "200 EPRT Command successful.\r\n")
            self.assertEqual(r.cmd("NLST"), OPENING)
            conn, _ = lsock.accept()
            self.assertEqual(read_all(conn), b"pub\r\n")
            self.assertEqual(r.reply(), DONE)
        syntax = "501 Syntax error in the EPRT argument.\r\n"
        refused = "501 EPRT refused: the data port must be on your own address and not below 1024.\r\n"
        use_v4 = "522 Network protocol not supported, use (1)\r\n"
        cases = [
            ("EPRT !1!127.0.0.1!40000!", "200 EPRT Command successful.\r\n"),  # any delimiter
            ("EPRT |1|127.0.0.2|40000|", refused),          # not the client: no bounce
            ("EPRT |1|127.0.0.1|1023|", refused),           # a system port
            ("EPRT |2|::1|40000|", use_v4),                 # the other family
            ("EPRT |3|127.0.0.1|40000|", use_v4),
            ("EPRT |1|127.0.0.1|70000|", syntax),
            ("EPRT |1|127.0.0.1|0|", syntax),
            ("EPRT |1|127.0.0.1|40000", syntax),
            ("EPRT |1|::1|40000|", syntax),                 # family and address disagree
            ("EPRT |1|127.0.0.1|4x|", syntax),
            ("EPRT  |1|127.0.0.1|40000|", syntax),
            ("EPSV 2", use_v4),
            ("EPSV x", "501 Syntax error in the EPSV argument.\r\n"),
            ("PASV", None),                                 # still there on IPv4
        ]
        for command, expected in cases:
            with self.subTest(command=command):
                reply = r.cmd(command)
                if expected is None:
                    self.assertTrue(reply.startswith("227 "), reply)
                else:
                    self.assertEqual(reply, expected)

    def test_epsv_all_leaves_only_epsv(self):
        r = self.raw(self.user()[0])
        self.assertEqual(r.cmd("EPSV ALL"), "200 EPSV ALL command successful.\r\n")
        for word, argument in (("PORT", " 127,0,0,1,156,64"), ("PASV", ""),
                               ("EPRT", " |1|127.0.0.1|40000|")):
            with self.subTest(word=word):
                self.assertEqual(r.cmd(word + argument),
                                 f"503 {word} refused: EPSV ALL was sent, only EPSV may follow.\r\n")
        data = socket.create_connection(("127.0.0.1", epsv_port(r)))
        self.assertEqual(r.cmd("NLST"), OPENING)
        self.assertEqual(read_all(data), b"pub\r\n")
        self.assertEqual(r.reply(), DONE)


def free_port_range(size):
    """`size` consecutive ports nobody listens on, below the outgoing range."""
    for _ in range(100):
        first = wharfside.free_port()
        ports = range(first, first + size)
        try:
            with contextlib.ExitStack() as stack:
                for port in ports:
                    s = stack.enter_context(socket.socket())
                    s.bind(("127.0.0.1", port))
            return ports
        except OSError:
            continue
    raise AssertionError("no free port range")


class PassiveSettings(unittest.TestCase):
    def test_range_and_announced_address(self):
        ports = free_port_range(3)
        settings = {"PassivePortMin": ports[0], "PassivePortMax": ports[-1],
                    "PassiveAddress": "203.0.113.5"}
        with wharfside.Server("sqlite", settings=settings) as server:
            server.add_user("pat", "pw")
            with Raw(server.port) as r:
                r.reply(), r.cmd("USER pat"), r.cmd("PASS pw")
                seen = set()
                for _ in range(12):
                    m = re.fullmatch(r"227 Entering Passive mode \(203,0,113,5,(\d+),(\d+)\)\r\n",
                                     r.cmd("PASV"))
                    self.assertTrue(m)
                    seen.add(int(m.group(1)) * 256 + int(m.group(2)))
                    seen.add(epsv_port(r))
                self.assertLessEqual(seen, set(ports))
                # The listener is on the address the client reached, whatever PASV says.
                data = socket.create_connection(("127.0.0.1", epsv_port(r)))
                self.assertEqual(r.cmd("NLST"), OPENING)
                self.assertEqual(read_all(data), b"")
                self.assertEqual(r.reply(), DONE)

    def test_a_range_without_a_free_port_answers_425(self):
        ports = free_port_range(2)
        with contextlib.ExitStack() as stack:
            for port in ports:
                s = stack.enter_context(socket.socket())
                s.bind(("127.0.0.1", port))
                s.listen(1)
            settings = {"PassivePortMin": ports[0], "PassivePortMax": ports[-1]}
            with wharfside.Server("sqlite", settings=settings) as server:
                server.add_user("pat", "pw")
                with Raw(server.port) as r:
                    r.reply(), r.cmd("USER pat"), r.cmd("PASS pw")
                    for command in ("PASV", "EPSV"):
                        self.assertEqual(r.cmd(command), "425 Can't open data connection.\r\n")
                    self.assertEqual(r.cmd("NOOP"), "200 NOOP command successful.\r\n")


@unittest.skipIf(NO_IPV6, NO_IPV6)
class OverIPv6(ServerPerClass):
    """One server, reached over ::1."""

    def raw6(self, login, password="pw"):
        r = Raw(self.server.port, host="::1")
        self.addCleanup(r.close)
        self.assertTrue(r.reply().startswith("220"))
        r.cmd(f"USER {login}")
        self.assertTrue(r.cmd(f"PASS {password}").startswith("230"))
        return r

    def test_curl_lists_and_downloads(self):
        login, uid, root, pub, host, group = self.user()
        payload = os.urandom(300_000)
        self.put_file(pub, host, "blob.bin", payload, uid, group)
        # A link-local address needs its interface on every socket of the session. curl
        # itself cannot bind an active port there (it drops the interface), so EPRT on
        # link-local is the raw test below.
        cases = [("[::1]", []), ("[::1]", ["-P", "-"])]
        cases += [(h, []) for h in [link_local_url_host()] if h]
        for where, mode in cases:
            base = f"ftp://{login}:pw@{where}:{self.server.port}/pub/"
            # EPSV, then EPRT to the control connection's address
            with self.subTest(host=where, mode=mode or "passive"):
                listing = subprocess.run(["curl", "-g", "-sS", "--fail", *mode, "-l", base],
                                         capture_output=True, timeout=60)
                self.assertEqual(listing.returncode, 0, listing.stderr)
                self.assertEqual(listing.stdout.splitlines(), [b"blob.bin"])
                got = subprocess.run(["curl", "-g", "-sS", "--fail", *mode, base + "blob.bin"],
                                     capture_output=True, timeout=60)
                self.assertEqual(got.returncode, 0, got.stderr)
                self.assertEqual(hashlib.sha256(got.stdout).digest(), hashlib.sha256(payload).digest())

    def test_active_connection_on_a_link_local_address(self):
        where = link_local_url_host()
        if not where:
            self.skipTest("this host has no link-local IPv6 address")
        address, interface = where[1:-1].split("%25")
        login = self.user()[0]
        with socket.socket(socket.AF_INET6) as listener:
            listener.bind((address, 0, 0, socket.if_nametoindex(interface)))
            listener.listen(1)
            with Raw(self.server.port, host=f"{address}%{interface}") as r:
                r.reply(), r.cmd(f"USER {login}"), r.cmd("PASS pw")
                port = listener.getsockname()[1]
                self.assertEqual(r.cmd(f"EPRT |2|{address}|{port}|"), "200 EPRT Command successful.\r\n")
                self.assertEqual(r.cmd("NLST"), OPENING)
                data, _ = listener.accept()
                with data:
                    read_all(data)
                self.assertEqual(r.reply(), DONE)

    def test_extended_commands_on_ipv6(self):
        r = self.raw6(self.user()[0])
        self.assertEqual(r.cmd("PASV"), "501 PASV is not available on an IPv6 connection; use EPSV.\r\n")
        self.assertEqual(r.cmd("EPSV 1"), "522 Network protocol not supported, use (2)\r\n")
        self.assertEqual(r.cmd("EPRT |1|127.0.0.1|40000|"), "522 Network protocol not supported, use (2)\r\n")
        self.assertTrue(r.cmd("PORT 127,0,0,1,156,64").startswith("500 "))
        data = socket.create_connection(("::1", epsv_port(r)))
        self.assertEqual(r.cmd("NLST"), OPENING)
        self.assertEqual(read_all(data), b"pub\r\n")
        self.assertEqual(r.reply(), DONE)
        with eprt_listener("::1") as (lsock, argument):
            self.assertEqual(r.cmd("EPRT " + argument), "200 EPRT Command successful.\r\n")
            self.assertEqual(r.cmd("NLST"), OPENING)
            conn, _ = lsock.accept()
            self.assertEqual(read_all(conn), b"pub\r\n")
            self.assertEqual(r.reply(), DONE)
        self.assertEqual(r.cmd("EPRT |2|::2|40000|"),
                         "501 EPRT refused: the data port must be on your own address and not below 1024.\r\n")


@unittest.skipIf(NO_IPV6, NO_IPV6)
class IPv6Listener(unittest.TestCase):
    def test_port_taken_over_ipv6_fails_the_start_like_ipv4(self):
        with wharfside.Server("sqlite", start=False) as server:
            with socket.socket(socket.AF_INET6) as blocker:
                blocker.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 1)
                blocker.bind(("::", server.port))
                blocker.listen()
                failed = subprocess.run([wharfside.FTP_BINARY, "-s"], env=server.env,
                                        capture_output=True, text=True, timeout=30)
            self.assertEqual(failed.returncode, 1, failed.stderr)
            self.assertEqual(failed.stderr,
                             f"ftp: Failed to create socket for net port {server.port}.  Error 98\n")
            # The IPv4 listener did not stay behind: the next start serves both.
            server.start()
            with Raw(server.port, host="::1") as raw:
                self.assertTrue(raw.reply().startswith("220 "))


@unittest.skipIf(NO_IPV6, NO_IPV6)
class IPv6Rules(wharfside.BackendTestCase):
    """The domain and the address rules decide for IPv6 clients as for IPv4 ones; an
    IPv4-mapped client is its IPv4 address."""

    def rules(self, server, *lines):
        for delete in range(20):
            if server.admin("domain", "rules", "Default", "delete", "1").returncode != 0:
                break
        for word, pattern in lines:
            done = server.admin("domain", "rules", "Default", word, pattern)
            self.assertEqual(done.returncode, 0, done.stderr)

    def admitted(self, server, host, source=None):
        raw = RawFrom(server.port, source, host=host) if source else Raw(server.port, host=host)
        with raw:
            return not raw.closed(timeout=0.5) or raw.buffer.startswith(b"220")

    def test_rules_decide_for_ipv6_and_mapped_clients(self):
        cases = [
            # rules, then who gets in: ::1, 127.0.0.1, mapped 127.0.0.3
            ([("block", "::1")], (False, True, True)),
            ([("block", "*:*:*:*:*:*:*:*")], (False, True, True)),
            ([("block", "127.0.0.3")], (True, True, False)),
            ([("admit", "127.*.*.*"), ("block", "*")], (False, True, True)),
            ([("admit", "::1"), ("block", "*.*.*.*")], (True, False, False)),
        ]
        for backend, server in self.servers.items():
            for lines, expected in cases:
                with self.subTest(backend=backend, rules=lines):
                    self.rules(server, *lines)
                    got = (self.admitted(server, "::1"), self.admitted(server, "127.0.0.1"),
                           self.admitted(server, "::ffff:127.0.0.1", source="::ffff:127.0.0.3"))
                    self.assertEqual(got, expected)
            self.rules(server)

    def test_refused_patterns(self):
        server = self.servers["sqlite"]
        for pattern in ("::ffff:1.2.3.4", "1::2::3", "fffff::"):
            with self.subTest(pattern=pattern):
                done = server.admin("domain", "rules", "Default", "block", pattern)
                self.assertEqual(done.returncode, 1)
                self.assertIn("Invalid filter format.", done.stderr)

    def test_local_address_selects_the_domain(self):
        for backend, server in self.servers.items():
            with self.subTest(backend=backend):
                done = server.admin("domain", "add", "Six", "--ip", "0:0::1", "--motd", "IPv6 side")
                self.assertEqual(done.returncode, 0, done.stderr)
                # The other tests' rules are Default's: ::1 goes back there afterwards.
                self.addCleanup(server.admin, "domain", "delete", "Six", "--yes")
                with Raw(server.port, host="::1") as raw:
                    self.assertIn("ready on Six.", raw.reply())
                with Raw(server.port, host="127.0.0.1") as raw:
                    self.assertIn("ready on Default.", raw.reply())


if __name__ == "__main__":
    unittest.main()
