"""FEAT, OPTS, SIZE and MDTM, MKD's 257 reply to clients that sent FEAT, and curl resuming
a download, on both backends. The servers run in a time zone east of UTC so that a local
time passed off as UTC shows in MDTM."""

import os
import secrets
import subprocess
import tempfile
import unittest

import wharfside

# UTC+5:30 without daylight saving: local 2024-01-01 02:10:07 is 2023-12-31 20:40:07 UTC.
ZONE = "XST-5:30"
MODIFIED_LOCAL, MODIFIED_UTC = "2024-01-01 02:10:07", "20231231204007"

FEAT_REPLY = ("211-Extensions supported:\r\n AUTH TLS\r\n PBSZ\r\n PROT\r\n EPRT\r\n EPSV\r\n SIZE\r\n MDTM\r\n"
              " REST STREAM\r\n UTF8\r\n TVFS\r\n"
              " MLST type*;size*;modify*;perm*;unique*;\r\n211 End\r\n")
MKD_250 = "250 MKD command successful.\r\n"


def mkd_257(path):
    return f'257 "{path}" MKD command successful.\r\n'


class Extensions(wharfside.BackendTestCase):
    server_env = {"TZ": ZONE}

    def account(self, srv):
        """A user whose root holds a writable `pub` and a link `shortcut` to it."""
        login = "u" + secrets.token_hex(4)
        uid, root = srv.add_user(login, "pw")
        gid = srv.system_group(srv.domain())
        pub, host = srv.add_directory(root, "pub", owner=uid, group=gid)
        srv.add_entry(root, "shortcut", owner=uid, group=gid, link=pub)
        return login, uid, gid, pub, host

    def session(self, srv, login, feat):
        raw = wharfside.Raw(srv.port)
        self.addCleanup(raw.close)
        raw.reply()
        if feat:  # before the login, as clients send it
            self.assertEqual(raw.cmd("FEAT"), FEAT_REPLY)
        raw.cmd("USER " + login)
        self.assertTrue(raw.cmd("PASS pw").startswith("230"))
        return raw

    def child(self, srv, parent, name):
        q = srv.q
        rows = srv.sql(f"SELECT {q('ID')}, {q('Path')} FROM {q('Files')} "
                       f"WHERE {q('Parent')}=? AND {q('Name')}=?", parent, name)
        return rows[0] if rows else None

    def test_feat_and_opts(self):
        for srv in self.each_backend():
            login = self.account(srv)[0]
            raw = self.session(srv, login, feat=True)
            self.assertEqual(raw.cmd("FEAT"), FEAT_REPLY)  # after the login too
            self.assertEqual(raw.cmd("OPTS UTF8 ON"), "200 UTF8 set to on\r\n")
            self.assertEqual(raw.cmd("OPTS MLST type;"), "200 MLST OPTS type;\r\n")
            self.assertEqual(raw.cmd("OPTS MODE Z"), "501 Option not understood.\r\n")

    def test_mkd_names_the_new_directory_after_feat(self):
        for srv in self.each_backend():
            login, uid, gid, pub, host = self.account(srv)
            quoted, _ = srv.add_directory(pub, 'say"hi', owner=uid, group=gid)
            srv.add_directory(pub, "readonly", owner=0, perms="r-xr-xr-x")
            os.mkdir(os.path.join(host, "ondisk"))
            refusals = [
                ("MKD /new", "550 Unable to create directory.  Access denied.\r\n"),  # the root
                ("MKD /pub", "550 Path already exists\r\n"),
                ("MKD x:y", "553 x:y: invalid directory name.\r\n"),
                ('MKD x"y', '553 x"y: invalid directory name.\r\n'),
                ("MKD none/new", "550 Unable to create directory.  Invalid path.\r\n"),
                ("MKD readonly/new", "550 Unable to create directory.  Access denied.\r\n"),
                ("MKD ondisk", "550 Unable to create directory.\r\n"),
            ]
            made = [  # (command, path PWD shows inside it, containing row, name)
                ("MKD plain", "/pub/plain/", pub, "plain"),
                ("XMKD plain/inner", "/pub/plain/inner/", None, "inner"),
                ("MKD /pub/absolute", "/pub/absolute/", pub, "absolute"),
                ('MKD say"hi/inner', '/pub/say""hi/inner/', quoted, "inner"),
                ("MKD /shortcut/linked", "/shortcut/linked/", pub, "linked"),
            ]
            with self.subTest(feat=True):
                raw = self.session(srv, login, feat=True)
                raw.cmd("CWD pub")
                for command, expected in refusals:
                    self.assertEqual(raw.cmd(command), expected, command)
                for command, shown, parent, name in made:
                    self.assertEqual(raw.cmd(command), mkd_257(shown), command)
                    if parent:
                        row = self.child(srv, parent, name)
                        self.assertIsNotNone(row, command)
                        self.assertTrue(os.path.isdir(row[1]), command)
                # The quoted path is where the client finds itself on entering.
                raw.cmd("CWD /shortcut/linked")
                self.assertEqual(raw.cmd("PWD"), '257 "/shortcut/linked/" is the current directory.\r\n')
            with self.subTest(feat=False):
                raw = self.session(srv, login, feat=False)
                raw.cmd("CWD pub")
                for command, expected in refusals:
                    self.assertEqual(raw.cmd(command), expected, command)
                self.assertEqual(raw.cmd("MKD later"), MKD_250)
                self.assertEqual(raw.cmd("XMKD /pub/later/deeper"), MKD_250)
                self.assertIsNotNone(self.child(srv, pub, "later"))

    def test_size_and_mdtm(self):
        for srv in self.each_backend():
            login, uid, gid, pub, host = self.account(srv)

            def file(name, perms="rw-r--r--", parent=pub, where=host, size=1234):
                with open(os.path.join(where, name), "wb") as f:
                    f.write(b"on disk")  # the replies come from the row, not the host file
                return srv.add_entry(parent, name, owner=uid, group=gid, perms=perms, size=size,
                                     Modified=MODIFIED_LOCAL)

            file("a.bin")
            file("big.bin", size=5 * 2**30)
            file("secret.bin", perms="-w--w--w-")
            file("20240101000000 x")
            closed, closed_host = srv.add_directory(pub, "closed", owner=uid, group=gid,
                                                    perms="rw-rw-rw-")
            file("inside.bin", parent=closed, where=closed_host)
            cases = [
                ("SIZE a.bin", "213 1234"),
                ("SIZE /pub/a.bin", "213 1234"),
                ("SIZE big.bin", f"213 {5 * 2**30}"),
                ("MDTM a.bin", f"213 {MODIFIED_UTC}"),
                ("MDTM /shortcut/a.bin", f"213 {MODIFIED_UTC}"),
                ("MDTM 20240101000000 x", f"213 {MODIFIED_UTC}"),  # a file named so
                ("MDTM 20240101000000 a.bin", "501 Setting the modification time is not supported."),
                ("SIZE missing", "550 No such file."),
                ("MDTM missing", "550 No such file."),
                ("SIZE /pub", "550 /pub: Not a file"),
                ("MDTM /shortcut", "550 /shortcut: Not a file"),
                ("SIZE secret.bin", "550 secret.bin: Access denied."),
                ("MDTM secret.bin", "550 secret.bin: Access denied."),
                ("SIZE closed/inside.bin", "550 closed/inside.bin: Access denied."),
                ("MDTM closed/inside.bin", "550 closed/inside.bin: Access denied."),
            ]
            raw = self.session(srv, login, feat=False)
            raw.cmd("CWD pub")
            for command, expected in cases:
                self.assertEqual(raw.cmd(command), expected + "\r\n", command)
            # The listing shows the same row: its size column and its local date.
            ftp = srv.client(login, "pw")
            self.addCleanup(ftp.close)
            lines = []
            ftp.retrlines("LIST pub/a.bin", lines.append)
            self.assertEqual(lines[0].split()[4:8], ["1234", "Jan", "01", "2024"])

    def test_curl_resumes_a_download(self):
        for srv in self.each_backend():
            login, uid, gid, pub, host = self.account(srv)
            payload = os.urandom(300_000)
            with open(os.path.join(host, "resume.bin"), "wb") as f:
                f.write(payload)
            srv.add_entry(pub, "resume.bin", owner=uid, group=gid, perms="rw-r--r--",
                          size=len(payload))
            local = os.path.join(tempfile.mkdtemp(dir=srv.dir), "resume.bin")
            with open(local, "wb") as f:
                f.write(payload[:123_457])
            out = subprocess.run(
                ["curl", "-sS", "--fail", "--disable-epsv", "-C", "-", "-o", local,
                 f"ftp://{login}:pw@127.0.0.1:{srv.port}/pub/resume.bin"],
                capture_output=True, text=True, timeout=120)
            self.assertEqual(out.returncode, 0, out.stderr)
            with open(local, "rb") as f:
                self.assertEqual(f.read(), payload)

    def test_rclone_syncs_up_and_down(self):
        """rclone's FTP library accepts only 257 to MKD: a nested tree synced up and then
        checked proves it can create its directories; synced down (its listings are
        MLSD's) and checked, that it reads the tree back."""
        for srv in self.each_backend():
            login, uid, gid, pub, host = self.account(srv)
            source = tempfile.mkdtemp(dir=srv.dir)
            for name in ("top.txt", "a/one.txt", "a/b/two.bin", "a/b/c/three.txt"):
                os.makedirs(os.path.dirname(os.path.join(source, name)), exist_ok=True)
                with open(os.path.join(source, name), "wb") as f:
                    f.write(os.urandom(1500))
            obscured = subprocess.run(["rclone", "obscure", "pw"], capture_output=True,
                                      text=True, check=True).stdout.strip()
            env = dict(os.environ, RCLONE_CONFIG=os.path.join(srv.dir, "rclone.conf"),
                       RCLONE_CONFIG_W_TYPE="ftp", RCLONE_CONFIG_W_HOST="127.0.0.1",
                       RCLONE_CONFIG_W_PORT=str(srv.port), RCLONE_CONFIG_W_USER=login,
                       RCLONE_CONFIG_W_PASS=obscured)
            down = os.path.join(tempfile.mkdtemp(dir=srv.dir), "down")
            # Up, checked; then down into an empty folder and checked against the source.
            for verb, origin, to in (("sync", source, "W:/pub/tree"),
                                     ("check", source, "W:/pub/tree"),
                                     ("sync", "W:/pub/tree", down),
                                     ("check", source, down)):
                out = subprocess.run(["rclone", verb, origin, to], env=env,
                                     capture_output=True, text=True, timeout=180)
                self.assertEqual(out.returncode, 0, f"rclone {verb} {origin} {to}: {out.stderr}")
                if verb == "check":
                    self.assertIn("4 matching files", out.stderr)
            with open(os.path.join(host, "tree", "a", "b", "c", "three.txt"), "rb") as f:
                with open(os.path.join(source, "a", "b", "c", "three.txt"), "rb") as g:
                    self.assertEqual(f.read(), g.read())


if __name__ == "__main__":
    unittest.main()
