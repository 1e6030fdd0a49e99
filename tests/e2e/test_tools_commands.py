"""The maintenance commands end to end: refreshing directories from their host
directories, the auto-refresh settings, index files, descriptions, reports and clearing
the activity log, with the real binary against a running server."""

import json
import os
import subprocess
import unittest

import wharfside
from wharfside import Server


def admin_ok(server, *args, input=None):
    done = server.admin(*args, input=input)
    if done.returncode != 0:
        raise AssertionError(f"{args}: {done.returncode} {done.stderr}")
    return done


class ToolsCommands(unittest.TestCase):
    backend = "sqlite"

    @classmethod
    def setUpClass(cls):
        cls.server = Server(cls.backend)
        cls.host = os.path.join(cls.server.dir, "ftp", "alice")
        admin_ok(cls.server, "user", "add", "alice", "--password-stdin", "--dir", cls.host,
                 "--yes", input="Secret\n")

    @classmethod
    def tearDownClass(cls):
        cls.server.close()

    def ok(self, *args, input=None):
        return admin_ok(self.server, *args, input=input)

    def listing(self, path):
        with self.server.client("alice", "Secret") as ftp:
            return sorted(ftp.nlst(path))

    def test_files_copied_by_cp_appear_after_refresh(self):
        source = os.path.join(self.server.dir, "incoming")
        os.makedirs(os.path.join(source, "more"))
        for name in ("a.txt", "b.txt", os.path.join("more", "c.txt")):
            with open(os.path.join(source, name), "w") as f:
                f.write(name)
        subprocess.run(["cp", "-r", os.path.join(source, "a.txt"), os.path.join(source, "b.txt"),
                        os.path.join(source, "more"), self.host], check=True)
        self.assertEqual(self.listing("/alice"), [])

        done = self.ok("refresh", "alice:/alice", "--json")
        self.assertEqual(json.loads(done.stdout),
                         {"added": 4, "deleted": 0, "updated": 0, "tree_changed": True,
                          "cancelled": False})
        self.assertEqual(self.listing("/alice"), ["a.txt", "b.txt", "more"])
        self.assertEqual(self.listing("/alice/more"), ["c.txt"])
        with self.server.client("alice", "Secret") as ftp:
            lines = []
            ftp.retrlines("RETR /alice/more/c.txt", lines.append)
        self.assertEqual(lines, [os.path.join("more", "c.txt")])

        os.remove(os.path.join(self.host, "b.txt"))
        again = json.loads(self.ok("refresh", "/alice/alice", "--json", "--no-subdirs").stdout)
        self.assertEqual((again["added"], again["deleted"], again["updated"]), (0, 1, 0))
        self.assertEqual(self.listing("/alice"), ["a.txt", "more"])

    def test_refresh_refusals(self):
        cases = [
            (["refresh", "alice"], "Empty directory path found."),
            (["refresh", "alice:/nowhere"], "there is no entry alice:/nowhere"),
            (["refresh", "alice:/alice", "--owner", "nobody"], "--owner takes directory or system"),
        ]
        for args, text in cases:
            with self.subTest(args=args):
                done = self.server.admin(*args)
                self.assertNotEqual(done.returncode, 0)
                self.assertIn(text, done.stderr)

    def test_descriptions_then_index(self):
        host = os.path.join(self.server.dir, "ftp", "bob")
        self.ok("user", "add", "bob", "--password-stdin", "--dir", host, "--yes", input="pw\n")
        for name, text in (("song.mp3", "la"), ("notes.txt", "Minutes of the meeting\nmore"),
                           ("notes", "data"), ("descript.ion", "song.mp3 A song\r\n")):
            with open(os.path.join(host, name), "w") as f:
                f.write(text)
        self.ok("refresh", "bob:/bob")
        self.assertEqual(self.server.admin("describe", "bob:/bob").returncode, 1)
        done = self.ok("describe", "bob:/bob", "--descript-ion", "--txt", "--first-line", "--json")
        # notes.txt is its own matching .txt file.
        self.assertEqual(json.loads(done.stdout), {"changed": 3})
        self.assertEqual(json.loads(self.ok("index", "bob", "--json").stdout), {"written": 1})
        with open(os.path.join(host, "index.txt"), "rb") as f:
            index = f.read().decode()
        self.assertIn("**     Found in: /bob\r\n", index)
        self.assertRegex(index, r"\r\nnotes +\d{6} Minutes of the meeting\r\n")
        self.assertRegex(index, r"\r\nsong\.mp3 +\d{6} A song\r\n")
        self.assertTrue(index.endswith("**\r\n"))

    def test_reports_and_clearing_the_log(self):
        alice = self.server.sql(f"SELECT {self.server.q('ID')} FROM {self.server.q('Users')} "
                                f"WHERE {self.server.q('Login')}='alice'")[0][0]
        for action in (3, 4):
            self.server.insert("Log", UserID=alice, IP="10.1.2.3", ActionID=action,
                               TimeStamp="2024-03-05 10:00:00")
        out = os.path.join(self.server.dir, "log.txt")
        self.ok("report", "log", "-o", out)
        with open(out, "rb") as f:
            report = f.read()
        self.assertIn(b"\r\n  alice\r\n", report)
        self.assertIn(b" Log Out ", report)

        refused = self.server.admin("log", "clear")
        self.assertEqual(refused.returncode, 1)
        self.assertIn("Clearing activity log.  Are you really sure?", refused.stderr)
        self.ok("log", "clear", "--yes")
        self.ok("report", "log", "--output", out)
        with open(out, "rb") as f:
            lines = f.read().split(b"\r\n")
        self.assertEqual([l.strip() for l in lines], [b"", b"Log Report", b"==========",
                                                      lines[3].strip(), b"", b""])

        tree = os.path.join(self.server.dir, "tree.txt")
        done = self.ok("report", "tree", "--user", "alice", "-o", tree)
        self.assertEqual(done.stdout.strip(), tree)
        with open(tree, "rb") as f:
            self.assertIn(b"\r\nU alice ()\r\n  P alice\r\n", f.read())
        users = os.path.join(self.server.dir, "users.txt")
        self.ok("report", "users", "--domain", "Default", "-o", users)
        with open(users, "rb") as f:
            text = f.read()
        self.assertIn(b"Domain: Default", text)
        self.assertNotIn(b"System Summary", text)
        missing = self.server.admin("report", "files", "-o", os.path.join(self.server.dir, "no", "x"))
        self.assertEqual((missing.returncode, missing.stderr.strip()),
                         (1, f"ftp: report {os.path.join(self.server.dir, 'no', 'x')}: "
                             "Unable to write report file."))

    def test_a_report_goes_to_standard_output_unless_a_file_is_named(self):
        # Run in a folder of its own: nothing may appear there but the named file.
        here = os.path.join(self.server.dir, "report_cwd")
        os.makedirs(here, exist_ok=True)
        cases = [
            # (arguments after "report", the file expected in the folder or None)
            (["users"], None),
            (["users", "-o", "-"], None),
            (["users", "--output=-"], None),
            (["tree", "--user", "alice"], None),
            (["users", "-o", "named.txt"], "named.txt"),
        ]
        for args, named in cases:
            with self.subTest(args=args):
                done = subprocess.run([wharfside.FTP_BINARY, "report", *args], cwd=here,
                                      env=self.server.env, stdin=subprocess.DEVNULL,
                                      capture_output=True, timeout=60)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(done.stderr, b"")
                self.assertEqual(os.listdir(here), [named] if named else [])
                if named:
                    self.assertEqual(done.stdout.decode().strip(), os.path.join(here, named))
                    with open(os.path.join(here, named), "rb") as f:
                        text = f.read()
                    os.remove(os.path.join(here, named))
                else:
                    text = done.stdout
                title = b"User Report" if args[0] == "users" else b"Tree Report"
                self.assertEqual(text.split(b"\r\n")[1].strip(), title)

    def test_a_report_replaces_a_link_at_its_name_and_never_writes_through_it(self):
        folder = os.path.join(self.server.dir, "shared")
        os.makedirs(folder, exist_ok=True)
        os.chmod(folder, 0o1777)
        precious = os.path.join(self.server.dir, "precious")
        with open(precious, "wb") as f:
            f.write(b"only root writes here\n")
        planted = os.path.join(folder, "rep.txt")
        os.symlink(precious, planted)
        previous = os.umask(0)
        try:
            self.ok("report", "log", "-o", planted)
        finally:
            os.umask(previous)
        with open(precious, "rb") as f:
            self.assertEqual(f.read(), b"only root writes here\n")
        self.assertFalse(os.path.islink(planted))
        self.assertEqual(os.stat(planted).st_mode & 0o7777, 0o644)
        with open(planted, "rb") as f:
            self.assertIn(b"Log Report", f.read())
        self.assertEqual(os.listdir(folder), ["rep.txt"])

    def test_autorefresh_settings_are_read_and_written(self):
        shown = json.loads(self.ok("autorefresh", "--json").stdout)
        self.assertEqual(shown, {"every": 0, "add_new": True, "purge": True, "owner": "directory",
                                 "hidden": False, "system": False, "security": "rwxrwxr-x"})
        self.ok("autorefresh", "--every", "30", "--purge", "no", "--owner", "system",
                "--security", "o-rx")
        shown = json.loads(self.ok("autorefresh", "--json").stdout)
        self.assertEqual((shown["every"], shown["purge"], shown["owner"], shown["security"]),
                         (30, False, "system", "rwxrwx---"))
        self.assertEqual(self.server.admin("autorefresh", "--every", "1441").returncode, 2)
        self.ok("autorefresh", "--every", "0", "--purge", "yes", "--owner", "directory",
                "--security", "rwxrwxr-x")


class ToolsCommandsPostgres(ToolsCommands):
    backend = "postgresql"


if __name__ == "__main__":
    unittest.main()
