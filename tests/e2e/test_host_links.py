"""Symbolic links placed in a served host directory are never followed: downloads and
uploads refuse them, DELE and RNFR/RNTO act on the link itself, and listings show the
row alone. Each case has a link to a file and one to a directory outside every served
directory, and checks that nothing outside was read, written or created."""

import os
import tempfile
import unittest

from transfer_fixture import ServerPerClass, connect, pasv, read_all

UNWRITABLE = "550 Unable to write file.\r\n"


def snapshot(top):
    """Every path below top with its contents (None for a directory)."""
    found = {}
    for base, dirs, files in os.walk(top):
        for name in dirs:
            found[os.path.join(base, name)] = None
        for name in files:
            with open(os.path.join(base, name), "rb") as f:
                found[os.path.join(base, name)] = f.read()
    return found


class HostLinks(ServerPerClass):
    def setUp(self):
        s = self.server
        self.login, self.uid, root, self.pub, self.host, group = self.user(
            OverwriteOwnFiles=True, DeleteOwnFiles=True, RenameOwnFiles=True)
        # Outside every host directory a row names.
        self.outside = tempfile.mkdtemp(dir=s.dir, prefix="outside-")
        with open(os.path.join(self.outside, "passwd"), "wb") as f:
            f.write(b"root:x:0:0")
        os.mkdir(os.path.join(self.outside, "private"))
        with open(os.path.join(self.outside, "private", "inner.txt"), "wb") as f:
            f.write(b"inner")
        self.before = snapshot(self.outside)
        # As if someone with a shell put links there and rows were added for them.
        self.targets = {"pw": os.path.join(self.outside, "passwd"),
                        "priv": os.path.join(self.outside, "private")}
        for name, target in self.targets.items():
            os.symlink(target, os.path.join(self.host, name))
            s.add_entry(self.pub, name, owner=self.uid, group=group, perms="rw-rw-rw-", size=10)
        self.r = self.raw(self.login)

    def tearDown(self):
        self.assertEqual(snapshot(self.outside), self.before, "something outside changed")

    def stor(self, path, data=b"overwritten"):
        data_sock = connect(pasv(self.r))
        first = self.r.cmd("STOR " + path)
        if first.startswith("150"):
            data_sock.sendall(data)
            data_sock.close()
            return first, self.r.reply()
        data_sock.close()
        return first, None

    def test_downloads_refuse_links(self):
        for name in self.targets:
            with self.subTest(name=name):
                data_sock = connect(pasv(self.r))
                self.assertEqual(self.r.cmd(f"RETR pub/{name}"), f"550 pub/{name}: Unable to open.\r\n")
                data_sock.close()

    def test_uploads_refuse_links(self):
        # Links without rows too: one to a file, one to nothing (an upload there would
        # create a file outside).
        os.symlink(os.path.join(self.outside, "passwd"), os.path.join(self.host, "fresh"))
        os.symlink(os.path.join(self.outside, "created"), os.path.join(self.host, "dangling"))
        for name in ("pw", "priv", "fresh", "dangling"):
            with self.subTest(name=name):
                self.assertEqual(self.stor(f"pub/{name}"), (UNWRITABLE, None))
                self.assertTrue(os.path.islink(os.path.join(self.host, name)))
        self.assertEqual(self.files_rows(self.pub, "fresh") + self.files_rows(self.pub, "dangling"), [])

    def test_delete_and_rename_act_on_the_link(self):
        for name, target in self.targets.items():
            with self.subTest(name=name):
                self.assertEqual(self.r.cmd(f"RNFR pub/{name}"), "350 File OK.  Waiting destination name.\r\n")
                self.assertEqual(self.r.cmd(f"RNTO {name}.moved"), "250 RNTO command successful.\r\n")
                moved = os.path.join(self.host, name + ".moved")
                self.assertEqual(os.readlink(moved), target)
                self.assertEqual(self.r.cmd(f"DELE pub/{name}.moved"), "250 DELE command successful.\r\n")
                self.assertFalse(os.path.lexists(moved))
        self.assertEqual(os.listdir(self.host), [])

    def test_listings_show_the_row_alone(self):
        for name in self.targets:
            with self.subTest(name=name):
                data_sock = connect(pasv(self.r))
                self.assertEqual(self.r.cmd(f"LIST pub/{name}"), "150 File status OK.  Opening data connection.\r\n")
                listing = read_all(data_sock).decode()
                self.r.reply()
                status = self.r.cmd(f"STAT pub/{name}")
                for text in (listing, status):
                    lines = [l for l in text.splitlines() if l.startswith("-rw-rw-rw-")]
                    self.assertEqual(len(lines), 1, text)
                    self.assertRegex(lines[0], rf" 10 .* {name}$")  # the row's size, not the target's
                    self.assertNotIn("inner.txt", text)


class HostLinksPostgres(HostLinks):
    backend = "postgresql"


if __name__ == "__main__":
    unittest.main()
