"""RETR and STOR: their checks in order with every reply, REST, the ratio and space
rules at their edges, the counters and log rows, host file locks, ABOR and a full disk
during an upload."""

import io
import os
import resource
import shutil
import unittest

import wharfside
from transfer_fixture import ServerPerClass, connect, pasv, read_all

DONE = "226 Transfer Complete.  Data connection closed.\r\n"
OPENING = "150 File status OK.  Opening data connection.\r\n"


class Files(ServerPerClass):
    @classmethod
    def setUpClass(cls):
        cls.server = wharfside.Server(cls.backend, settings={"LogUPLOAD": 1, "LogDOWNLOAD": 1})

    def log_rows(self, uid):
        s = self.server
        return s.sql(f"SELECT {s.q('ActionID')}, {s.q('FileID')}, {s.q('IP')} FROM {s.q('Log')} "
                     f"WHERE {s.q('UserID')}=? AND {s.q('ActionID')} IN (1, 2) ORDER BY {s.q('ID')}", uid)

    def retr(self, raw, path):
        """A passive RETR; returns (first reply, data, final reply or None)."""
        data_sock = connect(pasv(raw))
        first = raw.cmd("RETR " + path)
        if not first.startswith("150"):
            data_sock.close()
            return first, b"", None
        return first, read_all(data_sock), raw.reply()

    def stor(self, raw, path, data):
        data_sock = connect(pasv(raw))
        first = raw.cmd("STOR " + path)
        if not first.startswith("150"):
            data_sock.close()
            return first, None
        data_sock.sendall(data)
        data_sock.close()
        return first, raw.reply()

    def test_download_checks_and_restart(self):
        s = self.server
        login, uid, root, pub, host, group = self.user()
        content = bytes(range(250)) * 10
        fid = self.put_file(pub, host, "f.bin", content, uid, group)
        self.put_file(pub, host, "secret", b"s", 0, 0, perms="rw-------")
        s.add_entry(pub, "ghost.txt", owner=uid, group=group, size=3)  # no host file
        r = self.raw(login)
        for path, expected in [
            ("nothing", "550 No such file.\r\n"),
            ("pub", "550 pub: Not a file\r\n"),
            ("pub/secret", "550 pub/secret: Access denied.\r\n"),
            ("pub/ghost.txt", "550 pub/ghost.txt: Unable to open.\r\n"),
        ]:
            with self.subTest(path=path):
                self.assertEqual(r.cmd("RETR " + path), expected)
        self.assertEqual(self.user_counters(uid), (0, 0))

        self.assertEqual(r.cmd("REST abc"), "350 Ready to resume file transfer at byte offset 0\r\n")
        self.assertEqual(r.cmd("REST  1000x"), "350 Ready to resume file transfer at byte offset 1000\r\n")
        r.cmd("RETR nothing")                 # a refusal keeps the offset
        first, data, last = self.retr(r, "pub/f.bin")
        self.assertEqual(first, "150 File status OK.  Opening data connection for f.bin (2500 bytes).\r\n")
        self.assertEqual((data, last), (content[1000:], DONE))
        self.assertEqual(self.retr(r, "pub/f.bin")[1], content)  # the offset served once
        r.cmd("REST 9999")
        self.assertEqual(self.retr(r, "pub/f.bin")[1:], (b"", DONE))

        self.assertEqual(self.user_counters(uid), (3, 0))
        self.assertEqual(s.sql(f"SELECT {s.q('Downloads')} FROM {s.q('Files')} WHERE {s.q('ID')}=?", fid)[0][0], 3)
        self.assertEqual(self.log_rows(uid), [(2, fid, "127.0.0.1")] * 3)

    def test_upload_checks(self):
        s = self.server
        login, uid, root, pub, host, group = self.user()
        s.add_directory(pub, "ro", owner=0, group=0, perms="r-xr-xr-x")
        self.put_file(pub, host, "mine.txt", b"old", uid, group)
        r = self.raw(login)
        denied = "550 Unable to write file.  Access denied.\r\n"
        for path, expected in [
            ("pub", "553 pub: Access denied.\r\n"),
            ("pub/mine.txt", "553 pub/mine.txt: Access denied.\r\n"),  # no overwrite right
            ("pub/a:b", "553 pub/a:b: invalid file name.\r\n"),
            ("x/a*b", "553 x/a*b: invalid file name.\r\n"),
            ("pub/..", "553 pub/..: invalid file name.\r\n"),
            ("pub/", "553 pub/: Access denied.\r\n"),                # names the directory
            ("pub/ro/", "553 pub/ro/: Access denied.\r\n"),
            ("pub\\..\\..\\etc", "553 pub\\..\\..\\etc: invalid file name.\r\n"),
            ("nosuchdir/file", "550 Unable to create file.  Invalid path.\r\n"),
            ("pub/mine.txt/x", "550 Unable to create file.  Invalid path.\r\n"),
            ("top.txt", denied),           # roots never receive files
            ("pub/ro/file", denied),
        ]:
            with self.subTest(path=path):
                self.assertEqual(r.cmd("STOR " + path), expected)
        with open(os.path.join(host, "mine.txt"), "rb") as f:
            self.assertEqual(f.read(), b"old")
        self.assertEqual(sorted(os.listdir(host)), ["mine.txt"])

    def test_upload_records_and_overwrite(self):
        s = self.server
        login, uid, root, pub, host, group = self.user(OverwriteOwnFiles=True)
        old = self.put_file(pub, host, "mine.txt", b"old", uid, group, Modified="1996-03-07 14:05:00")
        r = self.raw(login)
        self.assertEqual(self.stor(r, "pub/new.txt", b"n" * 3000), (OPENING, DONE))
        [(new, size)] = self.files_rows(pub, "new.txt")
        self.assertEqual(size, 3000)
        row = s.sql(f"SELECT {s.q('UserID')}, {s.q('GroupID')}, {s.q('Directory')}, {s.q('Link')} "
                    f"FROM {s.q('Files')} WHERE {s.q('ID')}=?", new)[0]
        self.assertEqual((row[0], row[1], bool(row[2]), row[3]), (uid, group, False, 0))
        self.assertEqual(self.stor(r, "pub/mine.txt", b"m" * 5000), (OPENING, DONE))
        self.assertEqual(self.files_rows(pub, "mine.txt"), [(old, 5000)])
        with open(os.path.join(host, "mine.txt"), "rb") as f:
            self.assertEqual(f.read(), b"m" * 5000)
        modified = s.sql(f"SELECT {s.q('Modified')} FROM {s.q('Files')} WHERE {s.q('ID')}=?", old)[0][0]
        self.assertNotIn("1996", str(modified))
        self.assertEqual(self.user_counters(uid), (0, 2))
        self.assertEqual(self.log_rows(uid), [(1, new, "127.0.0.1"), (1, old, "127.0.0.1")])

    def test_abor_and_full_disk_record_nothing(self):
        login, uid, root, pub, host, group = self.user()
        r = self.raw(login)
        data_sock = connect(pasv(r))
        self.assertEqual(r.cmd("STOR pub/part.bin"), OPENING)
        data_sock.sendall(b"p" * 100000)
        wharfside.wait_until(lambda: os.path.getsize(os.path.join(host, "part.bin")) == 100000,
                             what="the partial upload on disk")
        self.assertEqual(r.cmd("ABOR"), "226 Data connection closed.\r\n")
        data_sock.close()
        # A file-size limit on the server process stands in for a full disk: writes
        # past it fail as they would on a full one. Nothing else writes meanwhile.
        pid = self.server.process.pid
        limits = resource.prlimit(pid, resource.RLIMIT_FSIZE)
        resource.prlimit(pid, resource.RLIMIT_FSIZE, (4096, limits[1]))
        try:
            first, last = self.stor(r, "pub/full.bin", b"f" * 10000)
        finally:
            resource.prlimit(pid, resource.RLIMIT_FSIZE, limits)
        self.assertEqual((first, last), (OPENING, "553 Transfer aborted.  Allocation exceeded.\r\n"))
        self.assertEqual(r.cmd("NOOP"), "200 NOOP command successful.\r\n")
        self.assertEqual(self.files_rows(pub, "part.bin") + self.files_rows(pub, "full.bin"), [])
        self.assertEqual(self.user_counters(uid), (0, 0))
        self.assertEqual(self.log_rows(uid), [])

    def test_host_file_locks_between_sessions(self):
        login, uid, root, pub, host, group = self.user(OverwriteOwnFiles=True)
        with open(os.path.join(host, "big.bin"), "wb") as f:
            f.truncate(64 << 20)
        self.server.add_entry(pub, "big.bin", owner=uid, group=group, size=64 << 20)
        reader, writer = self.raw(login), self.raw(login)
        data_sock = connect(pasv(reader))
        self.assertTrue(reader.cmd("RETR pub/big.bin").startswith("150"))
        self.assertEqual(writer.cmd("STOR pub/big.bin"), "550 Unable to write file.\r\n")
        self.assertEqual(self.retr(writer, "pub/big.bin")[0][:3], "150")  # readers share
        reader.cmd("ABOR")
        data_sock.close()
        upload = connect(pasv(writer))
        self.assertEqual(writer.cmd("STOR pub/up.bin"), OPENING)
        self.assertEqual(reader.cmd("STOR pub/up.bin"), "550 Unable to write file.\r\n")
        self.server.add_entry(pub, "up.bin", owner=uid, group=group, size=0)
        self.assertEqual(reader.cmd("RETR pub/up.bin"), "550 pub/up.bin: Unable to open.\r\n")
        upload.close()
        self.assertEqual(writer.reply(), DONE)
        self.assertEqual(self.retr(reader, "pub/up.bin")[1:], (b"", DONE))

    def test_ratio_rule(self):
        login, uid, root, pub, host, group = self.user(Ratio=3)
        self.put_file(pub, host, "empty", b"", uid, group)
        self.put_file(pub, host, "a", b"a" * 1999, uid, group)
        self.put_file(pub, host, "b", b"b" * 1001, uid, group)
        self.put_file(pub, host, "c", b"c" * 1000, uid, group)
        r = self.raw(login)
        refusal = ("450-Download:Upload ratio too great.  Try uploading more first.\r\n"
                   "450 UL:%d  DL:%d   Ratio: 1:%d  Bytes left: %d\r\n")
        self.assertEqual(r.cmd("RETR pub/empty"), refusal % (0, 0, 3, 0))
        self.assertEqual(self.stor(r, "pub/up", b"u" * 1000)[1], DONE)
        self.assertEqual(self.retr(r, "pub/a")[2], DONE)           # 0 + 1999 < 3000
        self.assertEqual(r.cmd("RETR pub/b"), refusal % (1000, 1999, 3, 1001))  # 1999 + 1001 = 3000
        self.assertEqual(self.retr(r, "pub/empty")[2], DONE)
        self.assertEqual(self.retr(r, "pub/c")[2], DONE)           # 1999 + 1000 < 3000

    def test_space_rule(self):
        login, uid, root, pub, host, group = self.user(Space_Limit=10)
        self.server.add_entry(pub, "held", owner=uid, group=group, size=10998)
        r = self.raw(login)
        self.assertEqual(self.stor(r, "pub/one", b"1"), (OPENING, DONE))   # 10 998 bytes: 10
        self.assertEqual(self.stor(r, "pub/two", b"2"), (OPENING, DONE))   # 10 999 bytes: still 10
        self.assertEqual(r.cmd("STOR pub/three"), "550 Unable to write file.  Space exceeded.\r\n")
        self.assertFalse(os.path.exists(os.path.join(host, "three")))
        unlimited = self.raw(self.user(Space_Limit=0)[0])
        self.assertEqual(self.stor(unlimited, "pub/any", b"x" * 20000), (OPENING, DONE))


class FilesPostgres(Files):
    backend = "postgresql"


if __name__ == "__main__":
    unittest.main()
