"""RNTO with a path on both backends: renaming in the same directory, moving files and
directories into another directory (host entries and rows together), and the refusals:
rights at either end, a directory into itself, a target on another file system."""

import ftplib
import io
import os
import secrets
import shutil
import tempfile
import unittest

import wharfside

NOT_RENAMED = "550 File not renamed.\r\n"
DENIED = "550 File not renamed.  Access denied.\r\n"
RENAMED = "250 RNTO command successful.\r\n"


class RenameMoves(wharfside.BackendTestCase):
    settings = {"LogRENAME": 1}

    def each_backend(self):
        for backend, srv in self.servers.items():
            with self.subTest(backend=backend):
                yield srv

    def account(self, srv, **rights):
        login = "r" + secrets.token_hex(4)
        uid, root = srv.add_user(login, "pw", RenameOwnFiles=True, **rights)
        gid = srv.system_group(srv.domain())
        pub, host = srv.add_directory(root, "pub", owner=uid, group=gid)
        ftp = srv.client(login, "pw")
        self.addCleanup(ftp.close)
        return ftp, uid, gid, pub, host

    def rename(self, ftp, source, target):
        ftp.sendcmd("RNFR " + source)
        try:
            return ftp.sendcmd("RNTO " + target) + "\r\n"
        except ftplib.error_perm as e:
            return str(e) + "\r\n"

    def row(self, srv, parent, name):
        q = srv.q
        rows = srv.sql(f"SELECT {q('ID')}, {q('Path')} FROM {q('Files')} "
                       f"WHERE {q('Parent')}=? AND {q('Name')}=?", parent, name)
        return rows[0] if rows else None

    def test_files_and_directories_move(self):
        for srv in self.each_backend():
            ftp, uid, gid, pub, host = self.account(srv, DeleteOwnFiles=True)
            ftp.storbinary("STOR pub/a.txt", io.BytesIO(b"alpha"))
            ftp.mkd("pub/dest")
            ftp.mkd("pub/tree")
            ftp.mkd("pub/tree/inner")
            ftp.storbinary("STOR pub/tree/inner/deep.txt", io.BytesIO(b"deep"))
            dest = self.row(srv, pub, "dest")[0]
            file_id = self.row(srv, pub, "a.txt")[0]

            # A path into the source's own directory renames as before.
            self.assertEqual(self.rename(ftp, "pub/a.txt", "/pub/b.txt"), RENAMED)
            self.assertTrue(os.path.isfile(os.path.join(host, "b.txt")))
            # Into another directory: the same row, a new parent, the host file along.
            self.assertEqual(self.rename(ftp, "pub/b.txt", "/pub/dest/c.txt"), RENAMED)
            self.assertEqual(self.row(srv, dest, "c.txt")[0], file_id)
            self.assertFalse(os.path.exists(os.path.join(host, "b.txt")))
            self.assertTrue(os.path.isfile(os.path.join(host, "dest", "c.txt")))
            # A directory takes everything below it, rows pointing at the new host place.
            self.assertEqual(self.rename(ftp, "pub/tree", "pub/dest/moved"), RENAMED)
            moved = self.row(srv, dest, "moved")
            self.assertEqual(moved[1], os.path.join(host, "dest", "moved"))
            self.assertEqual(self.row(srv, moved[0], "inner")[1],
                             os.path.join(host, "dest", "moved", "inner"))
            self.assertFalse(os.path.exists(os.path.join(host, "tree")))
            got = io.BytesIO()
            ftp.retrbinary("RETR pub/dest/moved/inner/deep.txt", got.write)
            self.assertEqual(got.getvalue(), b"deep")
            log = srv.sql(f"SELECT COUNT(*) FROM {srv.q('Log')} WHERE {srv.q('FileID')}=? "
                          f"AND {srv.q('ActionID')}=?", file_id, 11)
            self.assertEqual(log[0][0], 2)

    def test_refusals_leave_rows_and_host_entries(self):
        other_fs = tempfile.mkdtemp(dir="/dev/shm")
        self.addCleanup(shutil.rmtree, other_fs, True)
        for srv in self.each_backend():
            if os.stat(other_fs).st_dev == os.stat(srv.files).st_dev:
                self.skipTest("no second file system")
            ftp, uid, gid, pub, host = self.account(srv, DeleteOwnFiles=True)
            ftp.storbinary("STOR pub/a.txt", io.BytesIO(b"alpha"))
            ftp.storbinary("STOR pub/taken.txt", io.BytesIO(b"other"))
            ftp.mkd("pub/tree")
            ftp.mkd("pub/tree/inner")
            ftp.mkd("pub/box")
            ftp.storbinary("STOR pub/box/taken.txt", io.BytesIO(b"x"))
            srv.add_directory(pub, "readonly", owner=uid, group=gid, perms="r-xr-xr-x")
            elsewhere = os.path.join(other_fs, secrets.token_hex(4))
            os.mkdir(elsewhere)
            srv.add_entry(pub, "shm", directory=True, owner=uid, group=gid, path=elsewhere)
            cases = [
                ("pub/tree", "pub/tree/x", "550 File not renamed.  A directory cannot move into itself.\r\n"),
                ("pub/tree", "pub/tree/inner/x", "550 File not renamed.  A directory cannot move into itself.\r\n"),
                ("pub/a.txt", "pub/readonly/a.txt", DENIED),
                ("pub/a.txt", "/a.txt", DENIED),  # the root receives nothing
                ("pub/a.txt", "pub/none/a.txt", "550 File not renamed.  No such directory.\r\n"),
                ("pub/a.txt", "pub/box/taken.txt", NOT_RENAMED),
                ("pub/a.txt", "pub/taken.txt", NOT_RENAMED),
                ("pub/a.txt", "pub/shm/a.txt",
                 "550 File not renamed.  The target is on another file system.\r\n"),
                ("pub/a.txt", "pub/box/a:b", "550 Invalid file name.\r\n"),
                ("pub/a.txt", "pub/box/", "550 Invalid file name.\r\n"),
            ]
            before = srv.sql(f"SELECT {srv.q('ID')}, {srv.q('Parent')}, {srv.q('Name')}, "
                             f"{srv.q('Path')} FROM {srv.q('Files')} ORDER BY 1")
            for source, target, expected in cases:
                self.assertEqual(self.rename(ftp, source, target), expected, target)
            after = srv.sql(f"SELECT {srv.q('ID')}, {srv.q('Parent')}, {srv.q('Name')}, "
                            f"{srv.q('Path')} FROM {srv.q('Files')} ORDER BY 1")
            self.assertEqual(after, before)
            self.assertEqual(sorted(os.listdir(host)), ["a.txt", "box", "taken.txt", "tree"])
            self.assertEqual(os.listdir(elsewhere), [])

            # Without the delete right an entry cannot leave its directory, but may
            # still be renamed within it.
            ftp, uid, gid, pub, host = self.account(srv)
            ftp.storbinary("STOR pub/a.txt", io.BytesIO(b"alpha"))
            ftp.mkd("pub/box")
            self.assertEqual(self.rename(ftp, "pub/a.txt", "pub/box/a.txt"), DENIED)
            self.assertEqual(self.rename(ftp, "pub/a.txt", "/pub/b.txt"), RENAMED)


if __name__ == "__main__":
    unittest.main()
