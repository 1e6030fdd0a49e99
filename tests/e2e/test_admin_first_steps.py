"""The first steps of a fresh installation, with the real binaries: one administration
command gives a user with a host directory, and that user logs in and uploads, lists,
renames and deletes at once with curl."""

import json
import os
import subprocess
import unittest

from wharfside import Raw, Server


class FirstSteps(unittest.TestCase):
    backend = "sqlite"

    @classmethod
    def setUpClass(cls):
        cls.server = Server(cls.backend)

    @classmethod
    def tearDownClass(cls):
        cls.server.close()

    def curl(self, *args):
        url = f"ftp://alice:Secret@127.0.0.1:{self.server.port}/"
        out = subprocess.run(["curl", "-sS", "--fail", *args, url], capture_output=True,
                             text=True, timeout=60, stdin=subprocess.DEVNULL)
        self.assertEqual(out.returncode, 0, out.stderr)
        return out.stdout

    def test_user_added_with_a_directory_uploads_at_once(self):
        host = os.path.join(self.server.dir, "ftp", "alice")
        done = self.server.admin("user", "add", "alice", "--password-stdin", "--dir", host, "--yes",
                                 input="Secret\n")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout, "")
        self.assertNotIn("Secret", done.stderr)
        self.assertTrue(os.path.isdir(host))

        local = os.path.join(self.server.dir, "report.txt")
        with open(local, "w") as f:
            f.write("quarterly figures\n")
        self.curl("-T", local)
        with open(os.path.join(host, "report.txt")) as f:
            self.assertEqual(f.read(), "quarterly figures\n")
        self.assertIn("report.txt", self.curl("--list-only"))
        self.curl("-Q", "RNFR report.txt", "-Q", "RNTO final.txt", "--list-only")
        self.assertEqual(os.listdir(host), ["final.txt"])
        self.curl("-Q", "DELE final.txt", "--list-only")
        self.assertEqual(os.listdir(host), [])

        listed = self.server.admin("user", "list", "--json")
        self.assertEqual(listed.returncode, 0, listed.stderr)
        users = {u["login"]: u for u in json.loads(listed.stdout)}
        self.assertEqual(users["alice"]["group"], "system")
        self.assertNotIn("Secret", listed.stdout)
        self.assertNotIn("$y$", listed.stdout + self.server.admin("user", "show", "alice").stdout)

        # A directory that cannot be attached (alice's is taken) leaves no user behind.
        taken = self.server.admin("user", "add", "erin", "--password-stdin", "--dir", host,
                                  "--yes", input="pw\n")
        self.assertEqual(taken.returncode, 1, taken.stderr)
        self.assertIn("Directory already in use in the database.", taken.stderr)
        logins = [u["login"] for u in json.loads(self.server.admin("user", "list", "--json").stdout)]
        self.assertNotIn("erin", logins)

    def test_conventions_of_the_command_line(self):
        missing = os.path.join(self.server.dir, "missing", "carol")
        cases = [
            # (arguments, stdin, exit status, text expected on standard error)
            (["user", "add", "bob", "--bogus"], None, 2, "ftp: Unknown option 'bogus'"),
            (["user", "frobnicate"], None, 2, 'ftp: no command "user frobnicate"'),
            (["frobnicate"], None, 2, "ftp: unknown command 'frobnicate'\nUsage: ftp "),
            (["user", "add", "bob"], None, 1, "--password-stdin"),
            (["user", "add", "anonymous", "--no-password"], None, 1,
             "ftp: user anonymous: A user by this name already exists.\n"),
            # A taken login is refused before the missing path is asked about.
            (["user", "add", "Anonymous", "--password-stdin", "--dir", missing], "pw\n", 1,
             "ftp: user Anonymous: A user by this name already exists.\n"),
            (["user", "passwd", "nobody", "--password-stdin"], "x\n", 1,
             'ftp: there is no user "nobody"'),
            (["user", "add", "carol", "--password-stdin", "--dir", missing], "pw\n", 1,
             "ftp: user carol: Path does not exist.  Create?\nftp: user carol: This needs an answer"),
            (["user", "add", "dave", "--password-stdin", "--max-logins", "256"], "pw\n", 1,
             "ftp: user dave: Please enter an integer between 0 and 255."),
            (["--config", os.path.join(self.server.dir, "nowhere"), "user", "list"], None, 1,
             "ftp: there is no settings store"),
        ]
        for args, stdin, status, text in cases:
            with self.subTest(args=args):
                done = self.server.admin(*args, input=stdin)
                self.assertEqual(done.returncode, status, done.stderr)
                self.assertIn(text, done.stderr)
                self.assertTrue(done.stderr.startswith("ftp: "), done.stderr)
        # Nothing is asked about a taken login's path: the refusal is all that is said.
        self.assertEqual(self.server.admin("user", "add", "Anonymous", "--password-stdin", "--dir",
                                           missing, input="pw\n").stderr,
                         "ftp: user Anonymous: A user by this name already exists.\n")
        version = self.server.admin("--version")
        self.assertEqual(version.returncode, 0, version.stderr)
        self.assertRegex(version.stdout, r"^wharfside \d+\.\d+\.\d+\n$")
        with open(os.path.join(os.environ["WHARFSIDE_SOURCE"], "CMakeLists.txt")) as f:
            self.assertIn(f"VERSION {version.stdout.split()[1]} ", f.read())
        # A refusal wrote nothing: neither carol (her path was not confirmed) nor dave.
        logins = [u["login"] for u in json.loads(self.server.admin("user", "list", "--json").stdout)]
        self.assertNotIn("carol", logins)
        self.assertNotIn("dave", logins)
        self.assertFalse(os.path.exists(os.path.join(self.server.dir, "missing")))
        help_text = self.server.admin("help")
        self.assertEqual(help_text.returncode, 0)
        self.assertIn("user add", help_text.stdout)

    def test_a_new_user_logs_in_once_at_a_time_until_max_logins_raises_it(self):
        notes = self.server.admin("user", "add", "--help").stdout
        self.assertIn("Max Users 1", notes)
        self.assertIn("--max-logins N raises", notes)
        added = self.server.admin("user", "add", "frank", "--password-stdin", input="pw\n")
        self.assertEqual(added.returncode, 0, added.stderr)

        def log_in(raw):
            raw.reply()
            raw.cmd("USER frank")
            return raw.cmd("PASS pw")
        port = self.server.port
        with Raw(port) as first, Raw(port) as second, Raw(port) as third:
            self.assertTrue(log_in(first).startswith("230 "))
            self.assertEqual(log_in(second), "530 Too many users for this account or class.\r\n")
            raised = self.server.admin("user", "edit", "frank", "--max-logins", "2")
            self.assertEqual(raised.returncode, 0, raised.stderr)
            self.assertTrue(log_in(third).startswith("230 "))


class FirstStepsPostgres(FirstSteps):
    backend = "postgresql"


if __name__ == "__main__":
    unittest.main()
