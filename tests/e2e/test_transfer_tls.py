"""FTP over TLS with real clients: ftplib's FTP_TLS, curl and lftp log in, list, upload
and download over protected data connections on a server that requires TLS of named
logins; then the refusals: a login in the clear, PROT C data, a data connection from
another TLS session, TLS 1.1, garbage in the handshake and a handshake left hanging."""

import contextlib
import ftplib
import hashlib
import io
import json
import os
import socket
import ssl
import subprocess
import tempfile
import unittest

import wharfside
from transfer_fixture import ServerPerClass, connect

LOGIN_LIMIT = 5  # seconds; the hanging handshake waits for it


def sha256(data):
    return hashlib.sha256(data).hexdigest()


def client_context():
    """Accepts the server's self-signed certificate, as curl -k does."""
    context = ssl.create_default_context()
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    return context


class ResumingFTP(ftplib.FTP_TLS):
    """FTP_TLS that resumes the control connection's TLS session on its data
    connections, as curl and lftp do (ftplib itself starts a new one)."""

    def ntransfercmd(self, cmd, rest=None):
        conn, size = ftplib.FTP.ntransfercmd(self, cmd, rest)
        if self._prot_p:
            conn = self.context.wrap_socket(conn, server_hostname=self.host,
                                            session=self.sock.session)
        return conn, size


def answer(f, line):
    """The whole reply to one command, whatever its code."""
    f.putcmd(line)
    return f.getmultiline()


class TlsClients(ServerPerClass):
    @classmethod
    def setUpClass(cls):
        cls.server = wharfside.Server(cls.backend, settings={"TLS": 2, "LoginTimeout": LOGIN_LIMIT})

    def setUp(self):
        self.login, self.uid, _, self.pub, self.host, _ = self.user()
        self.payload = os.urandom(3 * 1024 * 1024 + 17)
        self.local = tempfile.mkdtemp(prefix="wharfside-client-", dir=self.server.dir)
        self.source = os.path.join(self.local, "source.bin")
        with open(self.source, "wb") as f:
            f.write(self.payload)

    def tls_client(self, login=None, protect=True):
        f = ResumingFTP(context=client_context())
        f.connect("127.0.0.1", self.server.port, timeout=10)
        self.addCleanup(f.close)
        f.auth()
        if login:
            f.login(login, "pw")
        if protect:
            f.prot_p()
        return f

    def check_stored(self, name):
        with open(os.path.join(self.host, name), "rb") as f:
            self.assertEqual(sha256(f.read()), sha256(self.payload))
        self.assertEqual(self.files_rows(self.pub, name)[0][1], len(self.payload))

    def run_tool(self, *args):
        out = subprocess.run(args, capture_output=True, text=True, timeout=120,
                             stdin=subprocess.DEVNULL)
        self.assertEqual(out.returncode, 0, out.stderr)
        return out.stdout

    # ---- clients ----------------------------------------------------------------
    def test_ftplib(self):
        for passive in (True, False):
            with self.subTest(passive=passive):
                name = f"ftplib-{passive}.bin"
                f = self.tls_client(self.login)
                f.set_pasv(passive)
                f.storbinary(f"STOR pub/{name}", io.BytesIO(self.payload))
                self.check_stored(name)
                got = io.BytesIO()
                f.retrbinary(f"RETR pub/{name}", got.write)
                self.assertEqual(sha256(got.getvalue()), sha256(self.payload))
                self.assertIn(name, f.nlst("pub"))
                # The operator sees which sessions are protected.
                who = json.loads(self.server.admin("who", "--json").stdout)
                self.assertIn((self.login, True), [(r["name"], r["tls"]) for r in who])
                f.quit()

    def test_curl(self):
        url = f"ftp://{self.login}:pw@127.0.0.1:{self.server.port}/pub"
        common = ["curl", "-sS", "--fail", "--ssl-reqd", "-k"]
        back = os.path.join(self.local, "back.bin")
        self.run_tool(*common, "-T", self.source, f"{url}/curl.bin")
        self.check_stored("curl.bin")
        self.run_tool(*common, "-o", back, f"{url}/curl.bin")
        with open(back, "rb") as f:
            self.assertEqual(sha256(f.read()), sha256(self.payload))
        self.assertIn("curl.bin", self.run_tool(*common, f"{url}/"))
        # A download cut short resumes where the local copy ends.
        with open(back, "r+b") as f:
            f.truncate(len(self.payload) // 3)
        self.run_tool(*common, "-C", "-", "-o", back, f"{url}/curl.bin")
        with open(back, "rb") as f:
            self.assertEqual(sha256(f.read()), sha256(self.payload))

    def test_lftp(self):
        back = os.path.join(self.local, "back.bin")
        script = ("set ftp:ssl-force yes; set ftp:ssl-protect-data yes; "
                  "set ssl:verify-certificate no; set net:max-retries 1; "
                  f"put {self.source} -o pub/lftp.bin; get pub/lftp.bin -o {back}; "
                  "cls pub/; bye")
        out = self.run_tool("lftp", "-u", f"{self.login},pw", "-p", str(self.server.port),
                            "-e", script, "127.0.0.1")
        self.assertIn("lftp.bin", out)
        self.check_stored("lftp.bin")
        with open(back, "rb") as f:
            self.assertEqual(sha256(f.read()), sha256(self.payload))

    # ---- commands and refusals ----------------------------------------------------
    def test_security_commands(self):
        with wharfside.Raw(self.server.port) as raw:
            raw.reply()
            feat = raw.cmd("FEAT")
            for line in (" AUTH TLS\r\n", " PBSZ\r\n", " PROT\r\n"):
                self.assertIn(line, feat)
            for command, reply in [
                ("PBSZ 0", "503 PBSZ needs a protected control connection.\r\n"),
                ("PROT P", "503 PROT needs a protected control connection.\r\n"),
                ("AUTH KERBEROS_V4", "504 AUTH KERBEROS_V4 not supported.\r\n"),
                # A named login in the clear is refused, and its password with it.
                (f"USER {self.login}", "530 This server requires AUTH TLS before USER.\r\n"),
                ("PASS pw", "503 Bad sequence.  Do 'USER' first.\r\n"),
                # Anonymous logins are not held to it by this policy.
                ("USER anonymous", "331 Guest login OK.  Send your complete e-mail address as password.\r\n"),
                ("PASS guest@", None),
                ("AUTH TLS", "503 AUTH must come before the login.\r\n"),
            ]:
                got = raw.cmd(command)
                if reply:
                    self.assertEqual(got, reply, command)
        f = self.tls_client(protect=False)
        for command, reply in [
            ("PROT P", "503 PROT needs PBSZ first."),
            ("PBSZ 0", "200 PBSZ=0"),
            ("PROT S", "536 PROT S is not supported with TLS."),
            ("PROT X", "504 PROT X is unknown."),
            ("CCC", "534 CCC refused: the control connection stays protected."),
            ("AUTH TLS", "503 The control connection is protected already."),
        ]:
            self.assertEqual(answer(f, command), reply, command)

    def test_clear_data_refused_when_tls_is_required(self):
        f = self.tls_client(self.login, protect=False)
        f.sendcmd("PBSZ 0")
        self.assertEqual(answer(f, "PROT C"), "200 Protection level set to C.")
        for command in ("LIST", "RETR pub/none", "STOR pub/clear.bin"):
            with self.subTest(command=command):
                f.makepasv()
                self.assertEqual(answer(f, command),
                                 "521 Data connection cannot be opened with this PROT setting.")
        self.assertFalse(os.path.exists(os.path.join(self.host, "clear.bin")))

    def test_data_connection_from_another_tls_session_is_refused(self):
        f = self.tls_client(self.login)
        address = f.makepasv()
        data = connect(address)
        self.addCleanup(data.close)
        f.putcmd("LIST pub")
        self.assertTrue(f.getline().startswith("150"))
        # A fresh handshake: the client of a stolen port has no session to resume.
        with contextlib.suppress(ssl.SSLError, OSError):
            with client_context().wrap_socket(data) as tls:
                tls.recv(1)
        self.assertEqual(f.getmultiline(),
                         "425 Can't open data connection.  It did not resume the TLS session "
                         "of the control connection.")
        self.assertIn("pub", f.nlst())  # the session goes on

    def test_tls_1_1_is_refused(self):
        out = subprocess.run(
            ["openssl", "s_client", "-connect", f"127.0.0.1:{self.server.port}",
             "-starttls", "ftp", "-tls1_1", "-cipher", "DEFAULT@SECLEVEL=0"],
            input="", capture_output=True, text=True, timeout=30)
        self.assertNotEqual(out.returncode, 0, out.stdout)
        self.assertIn("Cipher is (NONE)", out.stdout)  # no session came of it
        self.tls_client(self.login).quit()

    def test_garbage_in_the_handshake_ends_only_its_session(self):
        with wharfside.Raw(self.server.port) as raw:
            raw.reply()
            self.assertTrue(raw.cmd("AUTH TLS").startswith("234"))
            raw.send(b"\x16\x03\x01\x00\x05")  # a record header: its body never comes
            f = self.tls_client(self.login)  # served meanwhile
            self.assertIn("pub", f.nlst())
            raw.send(os.urandom(64))
            self.assertTrue(raw.closed())

    def test_handshake_never_completed_ends_at_the_login_limit(self):
        with wharfside.Raw(self.server.port) as raw:
            raw.reply()
            self.assertTrue(raw.cmd("AUTH TLS").startswith("234"))
            self.assertTrue(raw.closed(timeout=LOGIN_LIMIT + 10))

    def test_clear_lines_sent_behind_auth_are_dropped(self):
        # Whoever sits between client and server could add them: they never run.
        sock = socket.create_connection(("127.0.0.1", self.server.port), timeout=10)
        self.addCleanup(sock.close)
        reader = sock.makefile("rb")
        reader.readline()
        sock.sendall(b"AUTH TLS\r\nHELP\r\n")
        self.assertTrue(reader.readline().startswith(b"234"))
        tls = client_context().wrap_socket(sock)
        self.addCleanup(tls.close)
        tls.sendall(b"NOOP\r\n")
        self.assertEqual(tls.recv(100), b"200 NOOP command successful.\r\n")


class TlsClientsPostgres(TlsClients):
    backend = "postgresql"


class TlsForAllWithoutResumption(ServerPerClass):
    """TLS required of every login, anonymous too, and the session check switched off
    for clients that cannot resume: ftplib's own FTP_TLS then gets its data."""

    @classmethod
    def setUpClass(cls):
        cls.server = wharfside.Server(cls.backend, settings={"TLS": 3, "TLSSessionReuse": 0})

    def test_anonymous_needs_tls_and_fresh_sessions_get_data(self):
        with wharfside.Raw(self.server.port) as raw:
            raw.reply()
            self.assertEqual(raw.cmd("USER anonymous"),
                             "530 This server requires AUTH TLS before USER.\r\n")
        f = ftplib.FTP_TLS(context=client_context())
        f.connect("127.0.0.1", self.server.port, timeout=10)
        self.addCleanup(f.close)
        f.login("anonymous", "guest@")  # AUTH TLS first, as FTP_TLS does
        f.prot_p()
        self.assertEqual(f.nlst(), [])


class ImplicitTls(ServerPerClass):
    """The second port speaks TLS from its first byte, with data protected unasked."""

    @classmethod
    def setUpClass(cls):
        cls.implicit_port = wharfside.free_port()
        cls.server = wharfside.Server(cls.backend, settings={
            "TLS": 2, "ImplicitPort": cls.implicit_port, "LoginTimeout": LOGIN_LIMIT})

    def test_curl_over_ftps(self):
        login, _, _, _, host, _ = self.user()
        payload = os.urandom(1024 * 1024 + 3)
        local = tempfile.mkdtemp(prefix="wharfside-client-", dir=self.server.dir)
        source, back = os.path.join(local, "up.bin"), os.path.join(local, "back.bin")
        with open(source, "wb") as f:
            f.write(payload)
        url = f"ftps://{login}:pw@127.0.0.1:{self.implicit_port}/pub"
        for args in (["-T", source, f"{url}/implicit.bin"], ["-o", back, f"{url}/implicit.bin"]):
            out = subprocess.run(["curl", "-sS", "--fail", "-k", *args], capture_output=True,
                                 text=True, timeout=60, stdin=subprocess.DEVNULL)
            self.assertEqual(out.returncode, 0, out.stderr)
        for path in (os.path.join(host, "implicit.bin"), back):
            with open(path, "rb") as f:
                self.assertEqual(sha256(f.read()), sha256(payload))
        self.assertIn("ftp: implicit FTPS on port %d" % self.implicit_port, self.server.stderr())

    def test_session_is_protected_from_the_start(self):
        sock = socket.create_connection(("127.0.0.1", self.implicit_port), timeout=10)
        tls = client_context().wrap_socket(sock)
        self.addCleanup(tls.close)
        reader = tls.makefile("rb")
        self.assertTrue(reader.readline().startswith(b"220 "))
        for line, expected in ((b"AUTH TLS", b"503 "), (b"USER nobody", b"331 "),
                               (b"PROT C", b"200 ")):
            tls.sendall(line + b"\r\n")
            self.assertTrue(reader.readline().startswith(expected), line)
        # A client that speaks in the clear there gets no greeting, and the session ends.
        with wharfside.Raw(self.implicit_port) as raw:
            raw.send(b"USER anonymous\r\n")
            self.assertTrue(raw.closed(timeout=LOGIN_LIMIT + 10))
            self.assertNotIn(b"220", raw.buffer)


class TlsStart(unittest.TestCase):
    def test_a_missing_certificate_stops_the_start(self):
        srv = wharfside.Server(settings={"TLSCertificate": "/nonexistent/cert.pem",
                                         "TLSKey": "/nonexistent/key.pem"}, start=False)
        self.addCleanup(srv.close)
        with self.assertRaises(AssertionError) as failed:
            srv.start()
        self.assertIn("ftp exited with 1", str(failed.exception))
        self.assertIn("ftp: TLS cannot be offered: the TLS certificate file /nonexistent/cert.pem "
                      "does not exist", srv.stderr())


if __name__ == "__main__":
    unittest.main()
