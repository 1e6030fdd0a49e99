"""REST before STOR and APPE on both backends: where the bytes go, the refusals, the
rows and the counters (the space limit stays exact); then real clients resuming: curl
-C - up and down, and lftp mirroring a nested tree down and up, interrupted and
continued."""

import ftplib
import hashlib
import io
import os
import secrets
import shutil
import subprocess
import tempfile
import unittest

import wharfside


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def tree_files(top):
    """Relative path -> contents of every file below top."""
    found = {}
    for folder, _, names in os.walk(top):
        for name in names:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, top)] = f.read()
    return found


class ResumedTransfers(wharfside.BackendTestCase):
    def each_backend(self):
        for backend, srv in self.servers.items():
            with self.subTest(backend=backend):
                yield srv

    def account(self, srv, **extra):
        login = "t" + secrets.token_hex(4)
        uid, root = srv.add_user(login, "pw", **{"OverwriteOwnFiles": True, **extra})
        gid = srv.system_group(srv.domain())
        pub, host = srv.add_directory(root, "pub", owner=uid, group=gid)
        return login, uid, gid, pub, host

    def client(self, srv, login):
        ftp = srv.client(login, "pw")
        self.addCleanup(ftp.close)
        return ftp

    def put(self, ftp, command, data, rest=None):
        try:
            return ftp.storbinary(command, io.BytesIO(data), rest=rest)
        except ftplib.error_perm as e:
            return str(e)

    def row(self, srv, parent, name):
        q = srv.q
        rows = srv.sql(f"SELECT {q('ID')}, {q('Size')} FROM {q('Files')} "
                       f"WHERE {q('Parent')}=? AND {q('Name')}=?", parent, name)
        return tuple(rows[0]) if rows else None

    def uploads(self, srv, uid):
        return srv.sql(f"SELECT {srv.q('Uploads')} FROM {srv.q('Users')} WHERE {srv.q('ID')}=?",
                       uid)[0][0]

    def test_rest_stor_and_appe(self):
        done = "226 Transfer Complete.  Data connection closed."
        for srv in self.each_backend():
            login, uid, gid, pub, host = self.account(srv)
            ftp = self.client(srv, login)
            path = os.path.join(host, "f.bin")
            self.assertEqual(self.put(ftp, "STOR pub/f.bin", b"a" * 1000), done)
            fid = self.row(srv, pub, "f.bin")[0]
            # Resumed at 400: what lay beyond is cut off, the rest comes from the client.
            self.assertEqual(self.put(ftp, "STOR pub/f.bin", b"b" * 300, rest=400), done)
            with open(path, "rb") as f:
                self.assertEqual(f.read(), b"a" * 400 + b"b" * 300)
            self.assertEqual(self.row(srv, pub, "f.bin"), (fid, 700))
            self.assertEqual(self.put(ftp, "APPE pub/f.bin", b"c" * 50), done)
            with open(path, "rb") as f:
                self.assertEqual(f.read(), b"a" * 400 + b"b" * 300 + b"c" * 50)
            self.assertEqual(self.row(srv, pub, "f.bin"), (fid, 750))
            # At the very end, and APPE creating a file.
            self.assertEqual(self.put(ftp, "STOR pub/f.bin", b"d", rest=750), done)
            self.assertEqual(self.put(ftp, "APPE pub/new.bin", b"new"), done)
            self.assertEqual(self.row(srv, pub, "new.bin")[1], 3)
            self.assertEqual(self.uploads(srv, uid), 5)

            refusals = [
                ("STOR pub/f.bin", 752, "554 Restart offset 752 is beyond the end of pub/f.bin "
                                        "(751 bytes)."),
                ("STOR pub/none.bin", 1, "554 Restart offset 1 is beyond the end of pub/none.bin "
                                         "(0 bytes)."),
                ("APPE pub", None, "553 pub: Access denied."),
                ("APPE pub/a:b", None, "553 pub/a:b: invalid file name."),
                ("APPE none/x", None, "550 Unable to create file.  Invalid path."),
            ]
            for command, rest, expected in refusals:
                self.assertEqual(self.put(ftp, command, b"zz", rest=rest), expected, command)
            self.assertFalse(os.path.exists(os.path.join(host, "none.bin")))
            self.assertEqual(os.path.getsize(path), 751)
            # A refused resume leaves no offset behind: the next STOR replaces.
            self.assertEqual(self.put(ftp, "STOR pub/f.bin", b"e"), done)
            self.assertEqual(os.path.getsize(path), 1)

            # Without the overwrite right, appending is refused as replacing is.
            login2, uid2, gid2, pub2, host2 = self.account(srv, OverwriteOwnFiles=False)
            ftp2 = self.client(srv, login2)
            self.assertEqual(self.put(ftp2, "APPE pub/g.bin", b"g"), done)
            self.assertEqual(self.put(ftp2, "APPE pub/g.bin", b"g"), "553 pub/g.bin: Access denied.")
            self.assertEqual(self.put(ftp2, "STOR pub/g.bin", b"g", rest=1),
                             "553 pub/g.bin: Access denied.")

    def test_space_counts_only_what_an_upload_adds(self):
        for srv in self.each_backend():
            # 2 000 bytes allowed: refused once the counter passes 2 999.
            login, uid, gid, pub, host = self.account(srv, Space_Limit=2)
            ftp = self.client(srv, login)
            ftp.storbinary("STOR pub/f.bin", io.BytesIO(b"a" * 1500))
            for _ in range(3):  # 1 500 bytes counted as a whole each time would pass 2 999
                ftp.storbinary("STOR pub/f.bin", io.BytesIO(b"b" * 500), rest=1000)
            ftp.storbinary("APPE pub/f.bin", io.BytesIO(b"c" * 900))  # counter 2 400
            ftp.storbinary("STOR pub/g.bin", io.BytesIO(b"d" * 700))  # allowed: counter 3 100
            with self.assertRaises(ftplib.error_perm) as refused:
                ftp.storbinary("APPE pub/g.bin", io.BytesIO(b"e"))
            self.assertEqual(str(refused.exception), "550 Unable to write file.  Space exceeded.")

    def test_curl_resumes_an_upload_and_a_download(self):
        for srv in self.each_backend():
            login, uid, gid, pub, host = self.account(srv)
            payload = os.urandom(400_000)
            local = tempfile.mkdtemp(dir=srv.dir)
            whole = os.path.join(local, "whole.bin")
            with open(whole, "wb") as f:
                f.write(payload)
            self.client(srv, login).storbinary("STOR pub/up.bin", io.BytesIO(payload[:150_001]))
            url = f"ftp://{login}:pw@127.0.0.1:{srv.port}/pub/"
            part = os.path.join(local, "down.bin")
            with open(part, "wb") as f:
                f.write(payload[:98_765])
            shutil.copy(whole, os.path.join(host, "down.bin"))
            srv.add_entry(pub, "down.bin", owner=uid, group=gid, perms="rw-r--r--",
                          size=len(payload))
            for args in (["-T", whole, url + "up.bin"], ["-o", part, url + "down.bin"]):
                out = subprocess.run(["curl", "-sS", "--fail", "--disable-epsv", "-C", "-", *args],
                                     capture_output=True, text=True, timeout=120)
                self.assertEqual(out.returncode, 0, out.stderr)
            self.assertEqual(sha256(os.path.join(host, "up.bin")), sha256(whole))
            self.assertEqual(sha256(part), sha256(whole))
            self.assertEqual(self.row(srv, pub, "up.bin")[1], len(payload))

    def lftp(self, srv, login, script):
        out = subprocess.run(
            ["lftp", "-u", f"{login},pw", "-p", str(srv.port), "-e",
             "set ftp:passive-mode on; set net:max-retries 1; set xfer:clobber on; set ftp:ssl-allow no; "
             f"{script}; bye", "127.0.0.1"],
            capture_output=True, text=True, timeout=180)
        self.assertEqual(out.returncode, 0, out.stderr)

    def test_lftp_mirror_continues_both_ways(self):
        for srv in self.each_backend():
            login, uid, gid, pub, host = self.account(srv, DeleteOwnFiles=True)
            source = tempfile.mkdtemp(dir=srv.dir)
            for i, name in enumerate(("top.bin", "a/one.bin", "a/b/two.bin", "a/b/c/three.bin",
                                      "d/four.bin")):
                os.makedirs(os.path.dirname(os.path.join(source, name)), exist_ok=True)
                with open(os.path.join(source, name), "wb") as f:
                    f.write(os.urandom(50_000 + 30_000 * i))
            want = tree_files(source)

            # Up, interrupted: one remote file holds only its first part.
            self.lftp(srv, login, f"mirror -R {source} /pub/tree")
            part = want["a/b/two.bin"][:20_000]
            self.client(srv, login).storbinary("STOR pub/tree/a/b/two.bin", io.BytesIO(part))
            self.lftp(srv, login, f"mirror -R --continue {source} /pub/tree")
            self.assertEqual(tree_files(os.path.join(host, "tree")), want)

            # Down, interrupted: one local file cut short.
            copy = os.path.join(tempfile.mkdtemp(dir=srv.dir), "copy")
            self.lftp(srv, login, f"mirror /pub/tree {copy}")
            self.assertEqual(tree_files(copy), want)
            with open(os.path.join(copy, "a/b/c/three.bin"), "r+b") as f:
                f.truncate(12_345)
            self.lftp(srv, login, f"mirror --continue /pub/tree {copy}")
            self.assertEqual(tree_files(copy), want)


if __name__ == "__main__":
    unittest.main()
