"""Rights that guard other users' entries: execute on every directory a path passes
through, the write right on a file that an upload would replace, and the rights the
public account starts with."""

import os
import unittest

from transfer_fixture import ServerPerClass, connect, pasv, read_all

OPENING = "150 File status OK.  Opening data connection.\r\n"
DONE = "226 Transfer Complete.  Data connection closed.\r\n"


class AccessRights(ServerPerClass):
    def stor(self, raw, path, data):
        data_sock = connect(pasv(raw))
        first = raw.cmd("STOR " + path)
        if not first.startswith("150"):
            data_sock.close()
            return first, None
        data_sock.sendall(data)
        data_sock.close()
        return first, raw.reply()

    def neighbour(self, root, **rights):
        """Another user of the same group whose tree is `root` too."""
        s = self.server
        login, uid, *_ = self.user(**rights)
        s.sql(f"UPDATE {s.q('Users')} SET {s.q('Root Directory')}=? WHERE {s.q('ID')}=?", root, uid)
        return login

    def test_paths_need_execute_on_every_directory_passed(self):
        s = self.server
        owner, uid, root, pub, host, group = self.user(RenameOwnFiles=True, DeleteOwnFiles=True)
        closed, closed_host = s.add_directory(pub, "closed", owner=uid, group=group, perms="rwx------")
        self.put_file(closed, closed_host, "secret.txt", b"secret", uid, group, perms="rw-rw-rw-")
        inner, inner_host = s.add_directory(closed, "inner", owner=uid, group=group, perms="rwxrwxrwx")
        self.put_file(inner, inner_host, "deep.txt", b"deep", uid, group, perms="rw-rw-rw-")
        other = self.raw(self.neighbour(root, RenameOwnFiles=True, DeleteOwnFiles=True,
                                        OverwriteOwnFiles=True))
        mine = self.raw(owner)

        # The group shares nothing of rwx------: the neighbour is refused on the way,
        # even where the last directory is open to all.
        for command, refusal in [
            ("RETR pub/closed/secret.txt", "550 pub/closed/secret.txt: Access denied.\r\n"),
            ("RETR pub/closed/inner/deep.txt", "550 pub/closed/inner/deep.txt: Access denied.\r\n"),
            ("RNFR pub/closed/secret.txt", "550 pub/closed/secret.txt: File or directory does not exist.\r\n"),
            ("STAT pub/closed/secret.txt",
             "211-status of pub/closed/secret.txt:\npub/closed/secret.txt: No such file or directory\n"
             "211 End of Status\n"),
            ("STAT pub/closed", "211-status of pub/closed:\n211 End of Status\n"),  # may not read it
            ("DELE pub/closed/secret.txt", "550 pub/closed/secret.txt not deleted.  Access denied.\r\n"),
            ("RMD pub/closed/inner", "550 pub/closed/inner not deleted.  Access denied.\r\n"),
            ("MKD pub/closed/new", "550 Unable to create directory.  Access denied.\r\n"),
            ("STOR pub/closed/new.txt", "550 Unable to write file.  Access denied.\r\n"),
            ("CWD pub/closed/inner", "550 pub/closed/inner:  Access denied.\r\n"),
            ("CWD pub/closed", "550 pub/closed:  Access denied.\r\n"),
        ]:
            with self.subTest(command=command):
                self.assertEqual(other.cmd(command), refusal)
        self.assertEqual(os.listdir(closed_host), ["secret.txt"])
        self.assertEqual(len(self.files_rows(closed, "secret.txt") + self.files_rows(closed, "inner")), 2)

        # Its owner passes.
        data_sock = connect(pasv(mine))
        self.assertTrue(mine.cmd("RETR pub/closed/inner/deep.txt").startswith("150 "))
        self.assertEqual((read_all(data_sock), mine.reply()), (b"deep", DONE))
        status = mine.cmd("STAT pub/closed")
        self.assertRegex(status, r"\n-rw-rw-rw- .* secret\.txt\r\n")
        self.assertRegex(status, r"\nd.* inner\r\n")
        self.assertEqual(mine.cmd("CWD pub/closed/inner"), "250 CWD command successful.\r\n")
        self.assertEqual(mine.cmd("RNFR /pub/closed/secret.txt"), "350 File OK.  Waiting destination name.\r\n")
        self.assertEqual(mine.cmd("RNTO kept.txt"), "250 RNTO command successful.\r\n")

    def test_replacing_needs_write_on_the_file(self):
        s = self.server
        owner, uid, root, pub, host, group = self.user(OverwriteOwnFiles=True)
        self.put_file(pub, host, "private.txt", b"mine", uid, group, perms="rw-------")
        self.put_file(pub, host, "shared.txt", b"ours", uid, group, perms="rw-rw-rw-")
        other = self.raw(self.neighbour(root, OverwriteOwnFiles=True))
        self.assertEqual(self.stor(other, "pub/private.txt", b"theirs"),
                         ("553 pub/private.txt: Access denied.\r\n", None))
        self.assertEqual(self.stor(other, "pub/shared.txt", b"theirs"), (OPENING, DONE))
        self.assertEqual(self.stor(self.raw(owner), "pub/private.txt", b"new"), (OPENING, DONE))
        for name, data in [("private.txt", b"new"), ("shared.txt", b"theirs")]:
            with open(os.path.join(host, name), "rb") as f:
                self.assertEqual(f.read(), data)

    def test_public_account_starts_without_file_rights(self):
        s = self.server
        columns = ", ".join(s.q(c) for c in ("DeleteOwnFiles", "RenameOwnFiles", "OverwriteOwnFiles"))
        rights = s.sql(f"SELECT {columns} FROM {s.q('Users')} WHERE {s.q('Login')}='anonymous'")
        self.assertEqual([tuple(map(bool, r)) for r in rights], [(False, False, False)])

        # So a stranger cannot touch uploads that everybody may write.
        login, uid, root, pub, host, group = self.user()
        anonymous_root = s.anonymous_root()
        incoming, incoming_host = s.add_directory(anonymous_root, "incoming", owner=uid, group=group,
                                                  perms="rwxrwxrwx")
        self.put_file(incoming, incoming_host, "upload.txt", b"kept", uid, group, perms="rw-rw-rwx")
        guest = self.raw("anonymous", "guest@example.org")
        self.assertEqual(guest.cmd("DELE incoming/upload.txt"),
                         "550 incoming/upload.txt not deleted.  Access denied.\r\n")
        guest.cmd("RNFR incoming/upload.txt")
        self.assertEqual(guest.cmd("RNTO gone.txt"), "550 File not renamed.  Access denied.\r\n")
        self.assertEqual(self.stor(guest, "incoming/upload.txt", b"x"),
                         ("553 incoming/upload.txt: Access denied.\r\n", None))
        with open(os.path.join(incoming_host, "upload.txt"), "rb") as f:
            self.assertEqual(f.read(), b"kept")


class AccessRightsPostgres(AccessRights):
    backend = "postgresql"


if __name__ == "__main__":
    unittest.main()
