"""LIST and NLST over real data connections: the line formats, what is listed for each
kind of path, and the options that clients send."""

import datetime
import io
import unittest

import wharfside
from transfer_fixture import ServerPerClass, connect, pasv, read_all


class Listing(ServerPerClass):
    def listing(self, raw, command):
        """Runs a passive listing; returns (the 150 reply, the data, the final reply)."""
        address = pasv(raw)
        data_sock = connect(address)
        first = raw.cmd(command)
        data = read_all(data_sock)
        return first, data.decode(), raw.reply()

    def test_line_formats(self):
        s = self.server
        year = datetime.date.today().year
        login, uid, root, pub, host, group = self.user()
        longname = "abcdefghijklm"
        owner13, _ = s.add_user(longname, "pw")
        self.put_file(pub, host, "all.bin", b"1234567", owner13, group, perms="rwxrwxrwx",
                      Modified=f"{year}-03-07 14:05:00")
        self.put_file(pub, host, "old.txt", b"", uid, group, Modified="1996-03-07 14:05:00")
        target, _ = s.add_directory(root, "elsewhere", owner=uid, group=group)
        s.add_entry(pub, "shared", link=target, owner=uid, group=group, perms="rwxr-xr-x")

        f = self.client(login)
        f.storbinary("STOR pub/new.txt", io.BytesIO(b"fresh"))
        lines = []
        f.retrlines("LIST pub", lines.append)
        when = datetime.datetime.now()
        self.assertEqual(lines[0], "-rwxrwxrwx   1 abcdefgh   system         7 Mar 07 14:05 all.bin")
        self.assertRegex(lines[1], r"^-rw-rw-rwx   1 +%s +system +5 %s \d\d:\d\d new\.txt$"
                         % (login[:8], when.strftime("%b %d")))
        self.assertEqual(lines[2], f"-rw-r--r--   1 {login[:8]:>8}   system         0 Mar 07 1996  old.txt")
        self.assertTrue(lines[3].startswith("drwxr-xr-x") and lines[3].endswith(" shared"), lines[3])
        self.assertEqual(len(lines), 4)

        raw = self.raw(login)
        status = raw.cmd("STAT pub")
        self.assertIn("\nlrwxr-xr-x", status)
        # A link lists the directory it leads to.
        self.put_file(target, s.sql(f"SELECT {s.q('Path')} FROM {s.q('Files')} WHERE {s.q('ID')}=?",
                                    target)[0][0], "inside.txt", b"x", uid, group)
        _, data, _ = self.listing(raw, "NLST pub/shared")
        self.assertEqual(data, "inside.txt\r\n")

    def test_what_is_listed(self):
        s = self.server
        login, uid, root, pub, host, group = self.user()
        self.put_file(pub, host, "b.txt", b"bb", uid, group)
        self.put_file(pub, host, "a.txt", b"a", uid, group)
        s.add_directory(pub, "empty", owner=uid, group=group)
        s.add_directory(pub, "closed", owner=0, group=0, perms="---------")
        s.add_directory(pub, "-x", owner=uid, group=group)  # an entry that looks like an option
        raw = self.raw(login)
        raw.cmd("CWD pub")
        names = "-x\r\na.txt\r\nb.txt\r\nclosed\r\nempty\r\n"
        cases = [
            ("NLST", names),
            ("NLST .", names),
            ("NLST a.txt", "a.txt\r\n"),
            ("NLST /pub/b.txt", "b.txt\r\n"),
            ("NLST empty", ""),
            ("NLST nosuchdir", ""),
            ("NLST closed", ""),          # no read right
            ("NLST -la", names),          # options alone: the current directory
            ("NLST -a -l ..", "pub\r\n"),  # options, then a path
            ("NLST -x", ""),              # the entry named -x wins (it is empty)
            ("NLST -l a.txt", "a.txt\r\n"),
            ("NLST -1", ""),              # options are letters only
            ("NLST - a.txt", ""),         # a lone dash is no option
        ]
        for command, expected in cases:
            with self.subTest(command=command):
                first, data, last = self.listing(raw, command)
                self.assertEqual(first, "150 File status OK.  Opening data connection.\r\n")
                self.assertEqual(data, expected)
                self.assertEqual(last, "226 Transfer Complete.  Data connection closed.\r\n")
        _, data, _ = self.listing(raw, "LIST a.txt")
        self.assertTrue(data.startswith("-rw-r--r--") and data.endswith(" a.txt\r\n"), data)
        # wget's habit: LIST -a from a server that calls itself UNIX.
        _, data, _ = self.listing(raw, "LIST -a")
        self.assertEqual([l.split()[-1] for l in data.splitlines()], names.split())


class ListingPostgres(Listing):
    backend = "postgresql"


if __name__ == "__main__":
    unittest.main()
