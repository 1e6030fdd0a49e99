"""A served directory that someone on the host swaps for a symbolic link to a directory
outside: no command and no tool reads, writes, creates, deletes or lists anything
there, whether the link stands in place of the directory itself or two levels up. The
host path an administrator attached may hold links of its own and still works."""

import json
import os
import tempfile
import unittest

from test_host_links import snapshot
from transfer_fixture import ServerPerClass, connect, pasv, read_all

MINE = b"mine"
# Names only the outside directory has: a listing or a row that shows one was fed from there.
OUTSIDE_ONLY = "only-outside.txt"


class SwappedDirectories(ServerPerClass):
    def setUp(self):
        s = self.server
        self.login, self.uid, root, self.pub, self.host, group = self.user(
            OverwriteOwnFiles=True, DeleteOwnFiles=True, RenameOwnFiles=True)
        r = self.raw(self.login)
        # Made by the user, so their rows continue pub's host path.
        for directory in ("pub/sub", "pub/sub/deeper", "pub/sub/gone", "pub/sub/deeper/gone"):
            self.assertEqual(r.cmd("MKD " + directory), "250 MKD command successful.\r\n")
        for path in ("pub/sub/s.txt", "pub/sub/deeper/s.txt"):
            self.assertEqual(self.stor(r, path, MINE)[1], "226 Transfer Complete.  Data connection closed.\r\n")
        r.close()
        # An outside directory shaped like sub, so that every path through the link
        # would find something there to read, replace, delete or list.
        self.outside = tempfile.mkdtemp(dir=s.dir, prefix="outside-")
        for base in ("", "deeper"):
            folder = os.path.join(self.outside, base)
            os.makedirs(os.path.join(folder, "gone"), exist_ok=True)
            for name, text in (("s.txt", "outside secret"), (OUTSIDE_ONLY, "outside only"),
                               ("descript.ion", "s.txt Outside title\r\n"), ("s", "x")):
                with open(os.path.join(folder, name), "w") as f:
                    f.write(text)
        self.before = snapshot(self.outside)
        os.rename(os.path.join(self.host, "sub"), os.path.join(self.host, "sub.orig"))
        os.symlink(self.outside, os.path.join(self.host, "sub"))
        self.r = self.raw(self.login)

    def tearDown(self):
        self.assertEqual(snapshot(self.outside), self.before, "something outside changed")

    def stor(self, r, path, data=b"planted"):
        data_sock = connect(pasv(r))
        first = r.cmd("STOR " + path)
        if first.startswith("150"):
            data_sock.sendall(data)
            data_sock.close()
            return first, r.reply()
        data_sock.close()
        return first, None

    def transfer(self, command):
        """Sends a command that uses a data connection; returns its replies and data."""
        data_sock = connect(pasv(self.r))
        first = self.r.cmd(command)
        if not first.startswith("150"):
            data_sock.close()
            return first, b""
        return first + self.r.reply(), read_all(data_sock)

    def rows_named(self, name):
        s = self.server
        return s.sql(f"SELECT {s.q('ID')} FROM {s.q('Files')} WHERE {s.q('Name')}=?", name)

    def test_client_commands_do_nothing_through_the_link(self):
        def retr(d):
            replies, data = self.transfer(f"RETR {d}/s.txt")
            self.assertEqual(replies, f"550 {d}/s.txt: Unable to open.\r\n")
            self.assertEqual(data, b"")

        def stor(d):
            self.assertEqual(self.stor(self.r, f"{d}/planted.txt"), ("550 Unable to write file.\r\n", None))
            self.assertEqual(self.rows_named("planted.txt"), [])

        def dele(d):
            # As for a host file that has gone missing.
            self.assertEqual(self.r.cmd(f"DELE {d}/s.txt"), f"450 {d}/s.txt not deleted.\r\n")

        def mkd(d):
            self.assertEqual(self.r.cmd(f"MKD {d}/made"), "550 Unable to create directory.\r\n")
            self.assertEqual(self.rows_named("made"), [])

        def rmd(d):
            # The row goes; the host directory behind the link stays.
            self.r.cmd(f"RMD {d}/gone")

        def rename(d):
            self.assertEqual(self.r.cmd(f"RNFR {d}/s.txt"), "350 File OK.  Waiting destination name.\r\n")
            self.assertEqual(self.r.cmd("RNTO renamed.txt"), "550 File not renamed.\r\n")

        def listings(d):
            replies, data = self.transfer(f"LIST {d}")
            self.assertTrue(replies.startswith("150"), replies)
            status = self.r.cmd(f"STAT {d}")
            for text in (data.decode(), status):
                self.assertIn("s.txt", text)  # the row is still listed
                self.assertNotIn(OUTSIDE_ONLY, text)

        cases = {"RETR": retr, "STOR": stor, "DELE": dele, "MKD": mkd, "RMD": rmd,
                 "RNFR/RNTO": rename, "LIST/STAT": listings}
        for depth, directory in (("link is the directory", "pub/sub"),
                                 ("link two levels up", "pub/sub/deeper")):
            for name, case in cases.items():
                with self.subTest(command=name, where=depth):
                    case(directory)
        # The files the user stored are untouched where they really are.
        for path in ("s.txt", "deeper/s.txt"):
            with open(os.path.join(self.host, "sub.orig", path), "rb") as f:
                self.assertEqual(f.read(), MINE)

    def admin_json(self, *args):
        done = self.server.admin(*args, "--json")
        self.assertEqual(done.returncode, 0, done.stderr)
        return json.loads(done.stdout)

    def test_refresh_never_enters_the_link(self):
        sub = self.files_rows(self.pub, "sub")[0][0]
        self.admin_json("refresh", f"{self.login}:/pub", "--no-purge")
        self.assertEqual(self.rows_named(OUTSIDE_ONLY), [])
        self.assertEqual(self.files_rows(self.pub, "sub")[0][0], sub)  # kept, not entered
        # Purging treats it as missing: the row goes, and nothing of outside comes in.
        self.admin_json("refresh", f"{self.login}:/pub")
        self.assertEqual(self.files_rows(self.pub, "sub"), [])
        self.assertEqual(self.rows_named(OUTSIDE_ONLY), [])
        replies, data = self.transfer(f"RETR pub/sub/{OUTSIDE_ONLY}")
        self.assertTrue(replies.startswith("550"), replies)

    def test_index_and_descriptions_skip_the_link(self):
        self.assertEqual(self.admin_json("index", f"{self.login}:/pub"), {"written": 1})
        self.assertTrue(os.path.exists(os.path.join(self.host, "index.txt")))
        self.admin_json("describe", f"{self.login}:/pub", "--subdirs", "--descript-ion", "--txt")
        s = self.server
        sub = self.files_rows(self.pub, "sub")[0][0]
        deeper = self.files_rows(sub, "deeper")[0][0]
        rows = [s.sql(f"SELECT {s.q('Title')}, {s.q('Description')} FROM {s.q('Files')} "
                      f"WHERE {s.q('Parent')}=? AND {s.q('Name')}=?", parent, "s.txt")[0]
                for parent in (sub, deeper)]
        for title, description in rows:
            self.assertNotIn("Outside", title or "")
            self.assertNotIn("outside", description or "")


class SwappedDirectoriesPostgres(SwappedDirectories):
    backend = "postgresql"


class AttachedPathWithLink(ServerPerClass):
    """The administrator attached a path through a link of their choosing."""

    def test_everything_works_below_it(self):
        s = self.server
        login, uid, root, _, _, group = self.user(
            OverwriteOwnFiles=True, DeleteOwnFiles=True, RenameOwnFiles=True)
        real = tempfile.mkdtemp(dir=s.dir, prefix="real-")
        chosen = os.path.join(s.dir, f"chosen-{login}")
        os.symlink(real, chosen)
        s.add_entry(root, "linked", directory=True, owner=uid, group=group, path=chosen + "/")
        r = self.raw(login)
        self.assertEqual(r.cmd("MKD linked/new"), "250 MKD command successful.\r\n")
        data_sock = connect(pasv(r))
        self.assertTrue(r.cmd("STOR linked/new/f.txt").startswith("150"))
        data_sock.sendall(b"stored")
        data_sock.close()
        self.assertTrue(r.reply().startswith("226"))
        with open(os.path.join(real, "new", "f.txt"), "rb") as f:
            self.assertEqual(f.read(), b"stored")
        data_sock = connect(pasv(r))
        self.assertTrue(r.cmd("RETR linked/new/f.txt").startswith("150"))
        self.assertEqual(read_all(data_sock), b"stored")
        self.assertTrue(r.reply().startswith("226"))
        self.assertEqual(r.cmd("RNFR linked/new/f.txt"), "350 File OK.  Waiting destination name.\r\n")
        self.assertEqual(r.cmd("RNTO g.txt"), "250 RNTO command successful.\r\n")
        self.assertEqual(os.listdir(os.path.join(real, "new")), ["g.txt"])
        with open(os.path.join(real, "new", "found.txt"), "w") as f:
            f.write("found")
        done = s.admin("refresh", f"{login}:/linked", "--json")
        self.assertEqual(json.loads(done.stdout)["added"], 1, done.stderr)
        self.assertEqual(r.cmd("DELE linked/new/g.txt"), "250 DELE command successful.\r\n")
        self.assertEqual(r.cmd("DELE linked/new/found.txt"), "250 DELE command successful.\r\n")
        self.assertEqual(r.cmd("RMD linked/new"), "250 RMD command successful.\r\n")
        self.assertEqual(os.listdir(real), [])


class AttachedPathWithLinkPostgres(AttachedPathWithLink):
    backend = "postgresql"


if __name__ == "__main__":
    unittest.main()
