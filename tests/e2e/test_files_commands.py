"""DELE, RNFR/RNTO, MKD/XMKD and RMD/XRMD against the real server: replies, Files rows,
the host disk and the DELETE/RENAME activity-log rows, on both backends."""

import io
import os
import secrets
import unittest

import wharfside

PERMS = ["User_Read", "User_Write", "User_Execute", "Group_Read", "Group_Write",
         "Group_Execute", "Other_Read", "Other_Write", "Other_Execute"]
LOG_DELETE, LOG_RENAME = 12, 11


def host_tree(top):
    """Every host path below top, to show that a refusal touched nothing."""
    found = set()
    for base, dirs, files in os.walk(top):
        found.update(os.path.join(base, n) for n in dirs + files)
    return found


def touch(path, data=b"x"):
    with open(path, "wb") as f:
        f.write(data)


class Account:
    """A user with a working directory `pub` (root rows never receive entries), and
    helpers to look at its rows."""

    def __init__(self, srv, delete=True, rename=True):
        self.srv = srv
        self.login = "u" + secrets.token_hex(4)
        self.password = "pw"
        self.uid, self.root = srv.add_user(self.login, self.password, DeleteOwnFiles=delete,
                                           RenameOwnFiles=rename)
        self.gid = srv.system_group(srv.domain())
        self.pub, self.pub_host = srv.add_directory(self.root, "pub", owner=self.uid, group=self.gid)

    def file(self, name, parent=None, host_dir=None, perms="rw-rw-r--", on_disk=True, **kw):
        parent = parent or self.pub
        host_dir = host_dir or self.pub_host
        if on_disk:
            touch(os.path.join(host_dir, name))
        return self.srv.add_entry(parent, name, owner=kw.pop("owner", self.uid), group=self.gid,
                                  perms=perms, **kw)

    def directory(self, name, parent=None, **kw):
        return self.srv.add_directory(parent or self.pub, name, owner=kw.pop("owner", self.uid),
                                      group=self.gid, **kw)

    def session(self):
        raw = wharfside.Raw(self.srv.port)
        raw.reply()
        raw.cmd("USER " + self.login)
        assert raw.cmd("PASS " + self.password).startswith("230"), "login failed"
        return raw

    def listing(self, command):
        ftp = self.srv.client(self.login, self.password)
        try:
            lines = []
            ftp.retrlines(command, lines.append)
            return lines
        finally:
            ftp.close()

    def row(self, entry_id):
        q = self.srv.q
        cols = ["Name", "Parent", "Path", "Directory", "UserID", "GroupID", "Domain", "Link",
                "Size", "Downloads", "Title", "Description"] + [c.replace("_", " ") for c in PERMS]
        rows = self.srv.sql(f"SELECT {','.join(q(c) for c in cols)} FROM {q('Files')} "
                            f"WHERE {q('ID')}=?", entry_id)
        if not rows:
            return None
        values = dict(zip(cols, rows[0]))
        values["perms"] = "".join(l if values[c.replace("_", " ")] else "-"
                                  for l, c in zip("rwxrwxrwx", PERMS))
        return values

    def child(self, parent, name):
        q = self.srv.q
        rows = self.srv.sql(f"SELECT {q('ID')} FROM {q('Files')} WHERE {q('Parent')}=? AND {q('Name')}=?",
                            parent, name)
        return rows[0][0] if rows else None

    def log(self):
        q = self.srv.q
        return self.srv.sql(f"SELECT {q('ActionID')},{q('FileID')},{q('More')},{q('IP')} FROM {q('Log')} "
                            f"WHERE {q('UserID')}=? ORDER BY {q('ID')}", self.uid)


class FileCommandsTest(wharfside.BackendTestCase):
    # Only the two kinds written here are switched on, so any other row is a fault.
    settings = {"LogDELETE": 1, "LogRENAME": 1}

    def each_backend(self):
        for backend, srv in self.servers.items():
            with self.subTest(backend=backend):
                yield srv

    def test_dele(self):
        for srv in self.each_backend():
            acct = Account(srv)
            f = acct.file("report.txt")
            kept = acct.file("kept.txt", owner=0, perms="r--r--r--")
            gone = acct.file("gone.txt", on_disk=False)
            empty, empty_host = acct.directory("empty")
            full, full_host = acct.directory("full")
            acct.file("inside", parent=full, host_dir=full_host)
            with acct.session() as s:
                self.assertEqual(s.cmd("DELE pub/report.txt"), "250 DELE command successful.\r\n")
                self.assertIsNone(acct.row(f))
                self.assertFalse(os.path.exists(os.path.join(acct.pub_host, "report.txt")))

                cases = [
                    ("DELE pub/none", "550 No such file or directory.\r\n"),
                    ("DELE pub/kept.txt", "550 pub/kept.txt not deleted.  Access denied.\r\n"),
                    ("DELE pub/gone.txt", "450 pub/gone.txt not deleted.\r\n"),
                    ("DELE pub/full", "450 Directory is not empty.\r\n"),
                    # The account's root row is its whole tree.
                    ("DELE /", "550 / not deleted.  Access denied.\r\n"),
                ]
                for command, expected in cases:
                    self.assertEqual(s.cmd(command), expected, command)
                self.assertIsNotNone(acct.row(kept))
                self.assertIsNotNone(acct.row(gone))
                self.assertIsNotNone(acct.row(acct.root))

                # A directory's row goes, its host directory stays.
                self.assertEqual(s.cmd("DELE pub/empty"), "250 DELE command successful.\r\n")
                self.assertIsNone(acct.row(empty))
                self.assertTrue(os.path.isdir(empty_host))
            self.assertEqual(acct.log(), [
                (LOG_DELETE, 0, os.path.join(acct.pub_host, "report.txt"), "127.0.0.1"),
                (LOG_DELETE, 0, empty_host, "127.0.0.1")])

    def test_dele_without_the_delete_right_is_refused_before_lookup_while_rmd_works(self):
        for srv in self.each_backend():
            acct = Account(srv, delete=False)
            f = acct.file("a.txt")
            d, host = acct.directory("old")
            with acct.session() as s:
                for path in ("pub/a.txt", "pub/nothing-here"):
                    self.assertEqual(s.cmd("DELE " + path), f"550 {path} not deleted.  Access denied.\r\n")
                self.assertEqual(s.cmd("RMD pub/old"), "250 RMD command successful.\r\n")
            self.assertIsNotNone(acct.row(f))
            self.assertIsNone(acct.row(d))
            self.assertFalse(os.path.exists(host))

    def test_rmd(self):
        for srv in self.each_backend():
            acct = Account(srv)
            acct.file("f.txt")
            full, full_host = acct.directory("full")
            acct.file("x", parent=full, host_dir=full_host)
            locked, _ = acct.directory("locked", owner=0, perms="r-xr-xr-x")
            gone, gone_host = acct.directory("gone")
            cases = [
                ("RMD pub/none", "550 No such directory.\r\n"),
                ("RMD pub/f.txt", "553 pub/f.txt not a directory.\r\n"),
                ("RMD pub/full", "450 pub/full not empty.\r\n"),
                ("RMD pub/locked", "550 pub/locked not deleted.  Access denied.\r\n"),
                ("RMD /", "550 / not deleted.  Access denied.\r\n"),
            ]
            with acct.session() as s:
                for command, expected in cases:
                    self.assertEqual(s.cmd(command), expected, command)
                self.assertIsNotNone(acct.row(locked))
                self.assertEqual(s.cmd("XRMD pub/gone"), "250 RMD command successful.\r\n")
            self.assertIsNone(acct.row(gone))
            self.assertFalse(os.path.exists(gone_host))
            self.assertEqual(acct.log(), [(LOG_DELETE, 0, gone_host, "127.0.0.1")])

    def test_rename_twice_renames_the_same_entry(self):
        for srv in self.each_backend():
            acct = Account(srv)
            f = acct.file("a")
            with acct.session() as s:
                self.assertEqual(s.cmd("RNTO b"), "503 Bad sequence of commands.\r\n")
                self.assertEqual(s.cmd("RNFR pub/none"), "550 pub/none: File or directory does not exist.\r\n")
                self.assertEqual(s.cmd("RNFR pub/a"), "350 File OK.  Waiting destination name.\r\n")
                self.assertEqual(s.cmd("RNTO b"), "250 RNTO command successful.\r\n")
                self.assertEqual(s.cmd("RNTO c"), "250 RNTO command successful.\r\n")
            self.assertEqual(acct.row(f)["Name"], "c")
            self.assertEqual(sorted(os.listdir(acct.pub_host)), ["c"])
            self.assertEqual(acct.listing("NLST pub"), ["c"])
            self.assertEqual(acct.log(), [(LOG_RENAME, f, "", "127.0.0.1")] * 2)

    def test_rnto_refusals_leave_rows_and_host_tree_untouched(self):
        for srv in self.each_backend():
            acct = Account(srv)
            a = acct.file("a")
            acct.file("taken")
            acct.file("locked", owner=0, perms="r--r--r--")
            acct.directory("sub")
            before = host_tree(srv.files)
            with acct.session() as s:
                # Names (or a path's last element) that are not one plain element are
                # refused and forget the source.
                for name in ("x:y", ".", "..", "a\\b", 'q"', "pub/sub/..", "pub/sub/", "/pub/a:b"):
                    s.cmd("RNFR pub/a")
                    self.assertEqual(s.cmd("RNTO " + name), "550 Invalid file name.\r\n", name)
                    self.assertEqual(s.cmd("RNTO z"), "503 Bad sequence of commands.\r\n", name)
                # A path leads to a directory that must exist and receive entries (the
                # root never does); the source is kept.
                s.cmd("RNFR pub/a")
                for name, reply in (("../x", "550 File not renamed.  Access denied.\r\n"),
                                    ("sub/x", "550 File not renamed.  No such directory.\r\n"),
                                    ("/tmp/x", "550 File not renamed.  No such directory.\r\n")):
                    self.assertEqual(s.cmd("RNTO " + name), reply, name)
                # An existing name is never overwritten, on disk or in the rows.
                s.cmd("RNFR pub/a")
                self.assertEqual(s.cmd("RNTO taken"), "550 File not renamed.\r\n")
                s.cmd("RNFR pub/locked")
                self.assertEqual(s.cmd("RNTO free"), "550 File not renamed.  Access denied.\r\n")
                # The account's root has no host entry of its own to rename.
                s.cmd("RNFR /")
                self.assertEqual(s.cmd("RNTO newroot"), "550 File not renamed.\r\n")
            self.assertEqual(host_tree(srv.files), before)
            self.assertEqual(acct.row(a)["Name"], "a")
            self.assertEqual(acct.log(), [])

            norename = Account(srv, rename=False)
            norename.file("mine")
            with norename.session() as s:
                s.cmd("RNFR pub/mine")
                self.assertEqual(s.cmd("RNTO other"), "550 File not renamed.  Access denied.\r\n")
            self.assertTrue(os.path.exists(os.path.join(norename.pub_host, "mine")))

    def test_mkd(self):
        for srv in self.each_backend():
            acct = Account(srv)
            acct.directory("readonly", owner=0, perms="r-xr-xr-x")
            os.mkdir(os.path.join(acct.pub_host, "ondisk"))
            before = host_tree(srv.files)
            cases = [
                ("MKD new", "550 Unable to create directory.  Access denied.\r\n"),  # under the root
                ("MKD pub", "550 Path already exists\r\n"),
                ("MKD pub/a:b", "553 pub/a:b: invalid directory name.\r\n"),
                ("MKD pub/..", "553 pub/..: invalid directory name.\r\n"),
                ("MKD pub/new/", "553 pub/new/: invalid directory name.\r\n"),
                ("MKD pub/none/new", "550 Unable to create directory.  Invalid path.\r\n"),
                ("MKD pub/readonly/new", "550 Unable to create directory.  Access denied.\r\n"),
                ("MKD pub/ondisk", "550 Unable to create directory.\r\n"),
            ]
            with acct.session() as s:
                for command, expected in cases:
                    self.assertEqual(s.cmd(command), expected, command)
                self.assertEqual(host_tree(srv.files), before)
                self.assertEqual(s.cmd("XMKD pub/made"), "250 MKD command successful.\r\n")
                s.cmd("CWD pub")
                self.assertEqual(s.cmd("MKD made/deeper"), "250 MKD command successful.\r\n")
            made = acct.child(acct.pub, "made")
            row = acct.row(made)
            host = os.path.join(acct.pub_host, "made")
            self.assertTrue(os.path.isdir(host))
            self.assertEqual(
                {k: row[k] for k in ("Name", "Parent", "Path", "UserID", "GroupID", "Domain", "Link",
                                     "Size", "Downloads", "Title", "Description", "perms")},
                {"Name": "made", "Parent": acct.pub, "Path": host, "UserID": acct.uid,
                 "GroupID": acct.gid, "Domain": srv.domain(), "Link": 0, "Size": 0, "Downloads": 0,
                 "Title": "", "Description": "", "perms": "rw-rw-rwx"})
            self.assertTrue(row["Directory"])
            deeper = acct.row(acct.child(made, "deeper"))
            self.assertEqual(deeper["Path"], os.path.join(host, "deeper"))
            self.assertTrue(os.path.isdir(deeper["Path"]))
            self.assertEqual(acct.log(), [], "MKD writes no log row")
            made_line = [l for l in acct.listing("LIST pub") if l.endswith(" made")]
            self.assertEqual(len(made_line), 1)
            self.assertTrue(made_line[0].startswith("drw-rw-rwx"), made_line[0])

    def test_a_file_open_for_a_transfer_is_neither_deleted_nor_renamed(self):
        for srv in self.each_backend():
            acct = Account(srv)
            srv.sql(f"UPDATE {srv.q('Users')} SET {srv.q('OverwriteOwnFiles')}=? WHERE {srv.q('ID')}=?",
                    True, acct.uid)
            f = acct.file("busy")
            uploader = srv.client(acct.login, acct.password)
            try:
                data = uploader.transfercmd("STOR pub/busy")
                data.sendall(b"first half")
                with acct.session() as s:
                    self.assertEqual(s.cmd("DELE pub/busy"), "450 pub/busy not deleted.\r\n")
                    s.cmd("RNFR pub/busy")
                    self.assertEqual(s.cmd("RNTO other"), "550 File not renamed.\r\n")
                    data.close()
                    self.assertTrue(uploader.voidresp().startswith("226"))
                    self.assertEqual(s.cmd("RNTO other"), "250 RNTO command successful.\r\n")
                    self.assertEqual(s.cmd("DELE pub/other"), "250 DELE command successful.\r\n")
            finally:
                uploader.close()
            self.assertIsNone(acct.row(f))
            self.assertEqual(os.listdir(acct.pub_host), [])

    def test_renamed_directory_keeps_its_contents_reachable(self):
        for srv in self.each_backend():
            acct = Account(srv)
            with acct.session() as s:
                s.cmd("MKD pub/old")
                s.cmd("MKD pub/old/inner")
                inner = acct.child(acct.child(acct.pub, "old"), "inner")
                acct.file("f.txt", parent=inner, host_dir=acct.row(inner)["Path"])
                s.cmd("RNFR pub/old")
                self.assertEqual(s.cmd("RNTO new"), "250 RNTO command successful.\r\n")
                new_host = os.path.join(acct.pub_host, "new")
                self.assertEqual(acct.row(acct.child(acct.pub, "new"))["Path"], new_host)
                self.assertEqual(acct.row(inner)["Path"], os.path.join(new_host, "inner"))
                # The file is found where the rows now say it is.
                self.assertEqual(s.cmd("DELE pub/new/inner/f.txt"), "250 DELE command successful.\r\n")
            self.assertEqual(sorted(os.listdir(acct.pub_host)), ["new"])
            self.assertEqual(os.listdir(os.path.join(acct.pub_host, "new", "inner")), [])


class FailedRowChangesTest(unittest.TestCase):
    """The two steps of DELE and RMD in their order: which side is left behind when the
    second step fails. A trigger makes the data source refuse to delete chosen rows."""

    def test_second_step_failures(self):
        with wharfside.Server("sqlite") as srv:
            srv.sql('CREATE TRIGGER keep BEFORE DELETE ON "Files" WHEN old."Name" LIKE \'stuck%\' '
                    "BEGIN SELECT RAISE(ABORT, 'kept'); END")
            acct = Account(srv)
            f = acct.file("stuck.txt")
            d, d_host = acct.directory("stuckdir")
            crowded, crowded_host = acct.directory("crowded")
            touch(os.path.join(crowded_host, "no-row"))
            with acct.session() as s:
                # The host file is gone, so the client hears success; the row stays.
                self.assertEqual(s.cmd("DELE pub/stuck.txt"), "250 DELE command successful.\r\n")
                self.assertFalse(os.path.exists(os.path.join(acct.pub_host, "stuck.txt")))
                self.assertIsNotNone(acct.row(f))
                self.assertEqual(s.cmd("DELE pub/stuckdir"), "550 Unable to delete directory.\r\n")
                self.assertEqual(s.cmd("RMD pub/stuckdir"), "550 pub/stuckdir not removed.\r\n")
                self.assertIsNotNone(acct.row(d))
                self.assertTrue(os.path.isdir(d_host))
                # The row goes first; a host directory that still holds something stays.
                self.assertEqual(s.cmd("RMD pub/crowded"), "250 RMD command successful.\r\n")
                self.assertIsNone(acct.row(crowded))
                self.assertTrue(os.path.exists(os.path.join(crowded_host, "no-row")))


class NewEntryBits(unittest.TestCase):
    def test_uploads_and_new_directories_take_the_bits_of_the_settings(self):
        # Backend-neutral: the bits come from the settings file. The default is checked
        # by the MKD and listing tests.
        bits = {"NewUserExecute": 1, "NewGroupWrite": 0, "NewOtherWrite": 0, "NewOtherExecute": 0}
        with wharfside.Server("sqlite", settings=bits) as srv:
            acct = Account(srv)
            with acct.session() as s:
                self.assertEqual(s.cmd("MKD pub/made"), "250 MKD command successful.\r\n")
            ftp = srv.client(acct.login, acct.password)
            try:
                ftp.storbinary("STOR pub/new.txt", io.BytesIO(b"fresh"))
            finally:
                ftp.close()
            for name in ("made", "new.txt"):
                self.assertEqual(acct.row(acct.child(acct.pub, name))["perms"], "rwxr--r--", name)


if __name__ == "__main__":
    unittest.main()
