"""MLSD and MLST with OPTS MLST, on both backends: Python's ftplib mlsd() facts against the
rows, the perm fact against what the session may really do, and the refusals. The
servers run east of UTC so that a local time passed off as UTC shows in modify."""

import secrets
import unittest

import wharfside

ZONE = "XST-5:30"
MODIFIED_LOCAL, MODIFIED_UTC = "2024-01-01 02:10:07", "20231231204007"
ALL_FACTS = "type;size;modify;perm;unique;"


class MachineListings(wharfside.BackendTestCase):
    server_env = {"TZ": ZONE}

    def tree(self, srv, **rights):
        """pub (the user's) holding files and directories with telling bits, a link to
        one of them, and a directory closed to the walk."""
        login = "m" + secrets.token_hex(4)
        uid, root = srv.add_user(login, "pw", **rights)
        gid = srv.system_group(srv.domain())
        pub, host = srv.add_directory(root, "pub", owner=uid, group=gid)
        ids = {"pub": pub, "root": root}

        def file(name, perms, parent=pub, size=1234):
            ids[name] = srv.add_entry(parent, name, owner=uid, group=gid, perms=perms, size=size,
                                      Modified=MODIFIED_LOCAL)

        file("a.bin", "rw-r--r--")
        file("ro.bin", "r--r--r--", size=5 * 2**30)
        file("wo.bin", "-w--w--w-")
        file("ünï €.txt", "rw-rw-rw-")
        ids["sub"], _ = srv.add_directory(pub, "sub", owner=uid, group=gid, perms="rwxrwxr-x",
                                          Modified=MODIFIED_LOCAL)
        ids["dark"], _ = srv.add_directory(pub, "dark", owner=uid, group=gid, perms="rw-rw-rw-")
        ids["shut"], _ = srv.add_directory(pub, "shut", owner=uid, group=gid, perms="-wx-wx-wx")
        ids["shortcut"] = srv.add_entry(pub, "shortcut", owner=uid, group=gid, perms="r--r--r--",
                                        link=ids["sub"], Modified=MODIFIED_LOCAL)
        file("inside.bin", "rw-rw-rw-", parent=ids["dark"])
        return login, ids

    def client(self, srv, login):
        ftp = srv.client(login, "pw")
        self.addCleanup(ftp.close)
        return ftp

    def test_mlsd_facts_match_the_rows(self):
        for srv in self.each_backend():
            login, ids = self.tree(srv, RenameOwnFiles=True, DeleteOwnFiles=True,
                                   OverwriteOwnFiles=True)
            ftp = self.client(srv, login)
            facts = dict(ftp.mlsd("pub"))
            self.assertEqual(set(facts), {".", "..", "a.bin", "ro.bin", "wo.bin", "ünï €.txt",
                                          "sub", "dark", "shut", "shortcut"})
            expected = {  # name: (type, size, perm)
                ".": ("cdir", None, "elcmdf"),
                "..": ("pdir", None, "el"),  # the root: no files, never removed
                "a.bin": ("file", "1234", "rawdf"),
                "ro.bin": ("file", str(5 * 2**30), "r"),
                "wo.bin": ("file", "1234", "awdf"),
                "ünï €.txt": ("file", "1234", "rawdf"),
                "sub": ("dir", None, "elcmdf"),
                "dark": ("dir", None, "ldf"),  # not enterable: nothing inside either
                "shut": ("dir", None, "ecmdf"),
                "shortcut": ("dir", None, "elcm"),  # enters sub; the link row is read-only
            }
            for name, (kind, size, perm) in expected.items():
                with self.subTest(name=name):
                    self.assertEqual(facts[name].get("type"), kind)
                    self.assertEqual(facts[name].get("size"), size)
                    self.assertEqual(facts[name]["perm"], perm)
            unique = {".": ids["pub"], "..": ids["root"], "sub": ids["sub"],
                      "a.bin": ids["a.bin"], "shortcut": ids["shortcut"]}
            for name, row in unique.items():
                self.assertEqual(facts[name]["unique"], str(row), name)
            for name in ("a.bin", "sub", "shortcut"):
                self.assertEqual(facts[name]["modify"], MODIFIED_UTC, name)
            # Through the link the same entries; inside a directory closed to the walk
            # the entries are listed but nothing can be done with them.
            self.assertEqual(dict(ftp.mlsd("pub/shortcut"))["."]["unique"], str(ids["sub"]))
            self.assertEqual(dict(ftp.mlsd("pub/dark"))["inside.bin"]["perm"], "")
            # The same user without the rename, delete and overwrite rights.
            plain, _ = self.tree(srv)
            facts = dict(self.client(srv, plain).mlsd("/pub"))
            self.assertEqual(facts["a.bin"]["perm"], "r")
            self.assertEqual(facts["wo.bin"]["perm"], "")
            self.assertEqual(facts["sub"]["perm"], "elcmd")  # RMD takes no delete right

    def test_mlst_and_opts(self):
        for srv in self.each_backend():
            login, ids = self.tree(srv, OverwriteOwnFiles=True)
            raw = wharfside.Raw(srv.port)
            self.addCleanup(raw.close)
            raw.reply()
            raw.cmd("USER " + login)
            raw.cmd("PASS pw")
            cases = [
                ("MLST pub/a.bin", "250-Listing pub/a.bin\r\n type=file;size=1234;modify="
                 f"{MODIFIED_UTC};perm=raw;unique={ids['a.bin']}; pub/a.bin\r\n250 End"),
                ("MLST /pub/sub", "250-Listing /pub/sub\r\n type=dir;modify="
                 f"{MODIFIED_UTC};perm=elcmd;unique={ids['sub']}; /pub/sub\r\n250 End"),
                ("MLST pub/missing", "550 pub/missing: No such file or directory."),
                ("MLST pub/dark/inside.bin", "550 pub/dark/inside.bin: Access denied."),
                ("OPTS MLST Size;TYPE;bogus;", "200 MLST OPTS type;size;"),
                ("FEAT", "211-Extensions supported:\r\n AUTH TLS\r\n PBSZ\r\n PROT\r\n EPRT\r\n EPSV\r\n SIZE\r\n MDTM\r\n REST STREAM\r\n UTF8\r\n"
                 " TVFS\r\n MLST type*;size*;modify;perm;unique;\r\n211 End"),
                ("MLST pub/ro.bin", f"250-Listing pub/ro.bin\r\n type=file;size={5 * 2**30}; "
                 "pub/ro.bin\r\n250 End"),
                ("CWD pub", "250 CWD command successful."),
                ("MLST", "250-Listing /pub\r\n type=cdir; /pub\r\n250 End"),
                ("OPTS MLST", "200 MLST OPTS"),
                ("MLST a.bin", "250-Listing a.bin\r\n  a.bin\r\n250 End"),
                (f"OPTS MLST {ALL_FACTS}", f"200 MLST OPTS {ALL_FACTS}"),
            ]
            for command, expected in cases:
                self.assertEqual(raw.cmd(command), expected + "\r\n", command)

    def test_mlsd_refusals(self):
        for srv in self.each_backend():
            login, ids = self.tree(srv)
            ftp = self.client(srv, login)
            ftp.sendcmd("OPTS MLST type;")  # the choice reaches MLSD too
            self.assertEqual(dict(ftp.mlsd("pub"))["sub"], {"type": "dir"})
            refusals = [
                ("MLSD pub/a.bin", "501 pub/a.bin: Not a directory."),
                ("MLSD pub/missing", "550 pub/missing: No such file or directory."),
                ("MLSD pub/shut", "550 pub/shut: Access denied."),  # LIST shows nothing
                ("MLSD pub/dark/x", "550 pub/dark/x: Access denied."),
            ]
            for command, expected in refusals:
                with self.assertRaises(Exception) as caught:
                    ftp.retrlines(command, lambda line: None)
                self.assertEqual(str(caught.exception), expected, command)
            ftp.cwd("pub/shut")
            with self.assertRaises(Exception) as caught:
                ftp.retrlines("MLSD", lambda line: None)
            self.assertEqual(str(caught.exception), "550 /pub/shut: Access denied.")


if __name__ == "__main__":
    unittest.main()
