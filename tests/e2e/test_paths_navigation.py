"""The session's place in the virtual tree: PWD, CWD and CDUP (and their X aliases),
links entered under their own name, descriptions shown once per session, the start
directory entered at login, and the execute right needed to enter a directory."""

import ftplib
import subprocess
import unittest

import wharfside
from wharfside import Raw

OK = "250 CWD command successful."
UP = "250 CDUP command successful."
DEPTH = 50  # levels below the root that a session can never reach


def pwd(path):
    return f'257 "{path}" is the current directory.'


class Navigation(wharfside.BackendTestCase):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.ids = {}
        for backend, server in cls.servers.items():
            domain = server.domain()
            system = server.system_group(domain)
            crew = server.insert("Groups", Name="crew", Domain=domain)
            root = server.anonymous_root()
            anonymous = server.sql(f"SELECT {server.q('ID')} FROM {server.q('Users')} "
                                   f"WHERE {server.q('Login')}='anonymous'")[0][0]
            joe, _ = server.add_user("joe", "sesame", group=crew)
            kim, _ = server.add_user("kim", "kimchi", group=system)
            starts = {"lost": "/nowhere", "starter": "/rules", "linked": "/shared", "barred": "/sealed"}
            users = [joe, kim] + [server.add_user(name, "start", Start_Directory=start)[0]
                                  for name, start in starts.items()]
            for uid in users:  # everybody shares the anonymous user's tree
                server.sql(f"UPDATE {server.q('Users')} SET {server.q('Root Directory')}=? "
                           f"WHERE {server.q('ID')}=?", root, uid)

            d = lambda parent, name, **kw: server.add_entry(parent, name, directory=True, **kw)  # noqa: E731
            pub = d(root, "pub")
            d(pub, "incoming")
            rules = d(root, "rules", Description="Read the rules")
            d(rules, "sub")
            d(root, "twolines", Description="Line one\r\nLine two")
            server.add_entry(root, "readme.txt", size=10)
            d(root, "it's")
            d(d(root, "Bücher"), "日本")
            vault = d(0, "vault")  # a directory outside the shared tree
            server.add_entry(vault, "treasure.txt", size=5)
            server.add_entry(root, "shared", link=vault)
            gate = d(root, "gate")
            d(gate, "inner")
            parent = d(root, "n")
            for _ in range(DEPTH - 1):
                parent = d(parent, "n")
            # Who may enter: the rights add up, and anonymous sessions see Other bits only.
            d(root, "ownx", owner=joe, perms="--x------")
            d(root, "groupx", owner=kim, group=crew, perms="-----x---")
            d(root, "otherx", owner=joe, group=crew, perms="rw-rw-r-x")
            d(root, "anonown", owner=anonymous, group=system, perms="rwxrwx---")
            d(root, "sealed", owner=joe, group=crew, perms="rw-rw-rw-")
            cls.ids[backend] = {"gate": gate}

    def session(self, server, user="joe", password="sesame"):
        raw = Raw(server.port)
        raw.reply()
        raw.cmd("USER " + user)
        self.assertTrue(raw.cmd("PASS " + password).startswith("230 "))
        return raw

    def walk(self, raw, steps):
        for line, expected in steps:
            self.assertEqual(raw.cmd(line), expected + "\r\n", line)

    def test_cwd_cdup_pwd(self):
        steps = [
            ("PWD", pwd("/")),
            ("CWD pub", OK), ("PWD", pwd("/pub/")),
            ("CWD incoming", OK), ("XPWD", pwd("/pub/incoming/")),
            ("CWD ", OK), ("PWD", pwd("/pub/incoming/")),        # empty argument: stay
            ("CWD .", OK), ("PWD", pwd("/pub/incoming/")),
            ("CDUP", UP), ("PWD", pwd("/pub/")),
            ("CWD ..", UP), ("PWD", pwd("/")),
            ("CDUP", UP), ("PWD", pwd("/")),                     # at the root
            ("CWD pub/incoming", OK), ("PWD", pwd("/pub/incoming/")),
            ("CWD /", OK), ("PWD", pwd("/")),
            ("CWD pub/incoming/", OK), ("PWD", pwd("/pub/incoming/")),
            ("XCUP", UP), ("PWD", pwd("/pub/")),
            ("XCWD /pub/incoming", OK), ("PWD", pwd("/pub/incoming/")),
            ("CWD /", OK),
            # A backslash separates names as a slash does, in CWD as in every other path.
            ("CWD pub\\incoming", OK), ("PWD", pwd("/pub/incoming/")),
            ("CWD \\", OK), ("PWD", pwd("/")),
            # Failures leave the directory where it was.
            ("CWD pub//incoming", "550 pub//incoming: No such directory"),
            ("CWD pub/../pub", "550 pub/../pub: No such directory"),   # ".." is only a name here
            ("CWD /nowhere", "550 nowhere: No such directory"),
            ("CWD readme.txt", "550 readme.txt: No such directory"),   # a file
            ("CWD /sealed", "550 sealed:  Access denied."),
            ("PWD", pwd("/")),
            ("CWD it's", OK), ("PWD", pwd("/it's/")),
            ("CWD /Bücher/日本", OK), ("PWD", pwd("/Bücher/日本/")),   # UTF-8 names
            ("CWD /Bucher", "550 Bucher: No such directory"),
            # A link keeps its own name in the path and leads into its target.
            ("CWD /shared", OK), ("PWD", pwd("/shared/")),
            ("CDUP", UP), ("PWD", pwd("/")),
        ]
        for backend, server in self.servers.items():
            with self.subTest(backend=backend), self.session(server) as raw:
                self.walk(raw, steps)
                raw.cmd("CWD shared/")
                self.assertIn(" treasure.txt\r\n", raw.cmd("STAT ."))

    def test_depth_limit(self):
        deepest = "/".join(["n"] * (DEPTH - 1))
        for backend, server in self.servers.items():
            with self.subTest(backend=backend), self.session(server) as raw:
                self.walk(raw, [
                    ("CWD /" + deepest + "/n", f"550 {deepest}/n: No such directory"),
                    ("PWD", pwd("/")),
                    ("CWD " + deepest, OK),
                    ("PWD", pwd("/" + deepest + "/")),
                    ("CWD n", "550 n: No such directory"),
                ])

    def test_description_is_shown_once_per_session(self):
        for backend, server in self.servers.items():
            with self.subTest(backend=backend):
                with self.session(server) as raw:
                    self.walk(raw, [
                        ("CWD rules", "250-Read the rules\r\n" + OK),
                        ("CDUP", UP),
                        ("CWD rules", OK),
                        ("CWD /twolines", "250-Line one\r\n250-Line two\r\n" + OK),
                    ])
                # Another session sees it again; reached by CDUP it ends in the CUP line.
                with self.session(server) as raw:
                    self.walk(raw, [
                        ("CWD rules/sub", OK),
                        ("CDUP", "250-Read the rules\r\n250 CUP command successful."),
                        ("CWD sub", OK),
                        ("CDUP", UP),
                    ])
                out = subprocess.run(["curl", "-sS", "-v", "-I", f"ftp://127.0.0.1:{server.port}/rules/",
                                      "--user", "kim:kimchi"], capture_output=True, text=True, timeout=30)
                self.assertEqual(out.returncode, 0, out.stderr)
                self.assertIn("< 250-Read the rules\n< 250 CWD command successful.\n", out.stderr)

    def test_start_directory(self):
        cases = [
            ("lost", "/"),          # missing: the session stays at its root
            ("barred", "/"),        # may not be entered
            ("linked", "/shared/"),
            ("starter", "/rules/"),
        ]
        for backend, server in self.servers.items():
            for user, where in cases:
                with self.subTest(backend=backend, user=user), self.session(server, user, "start") as raw:
                    # The PWD reply is the next thing on the wire: the silent change sent nothing.
                    self.assertEqual(raw.cmd("PWD"), pwd(where) + "\r\n")
                    if user == "starter":
                        # Entered at login, so its description never shows.
                        self.walk(raw, [("CDUP", UP), ("CWD rules", OK)])

    def test_execute_right_decides_who_enters(self):
        may_enter = {  # directory: (anonymous, joe of crew, kim of system)
            "ownx": (False, True, False),     # owner's execute bit
            "groupx": (False, True, False),   # group's execute bit; the owner kim has none
            "otherx": (True, True, True),     # Other execute lets the owner in too
            "anonown": (False, False, True),  # anonymous owns it but is judged by Other bits
            "sealed": (False, False, False),
        }
        logins = [("anonymous", "guest@example.org"), ("joe", "sesame"), ("kim", "kimchi")]
        for backend, server in self.servers.items():
            for n, (user, password) in enumerate(logins):
                with self.subTest(backend=backend, user=user), server.client(user, password) as f:
                    for name, allowed in may_enter.items():
                        f.cwd("/")
                        if allowed[n]:
                            self.assertEqual(f.cwd(name), OK)
                            self.assertEqual(f.pwd(), f"/{name}/")
                        else:
                            with self.assertRaises(ftplib.error_perm) as refused:
                                f.cwd(name)
                            self.assertEqual(str(refused.exception), f"550 {name}:  Access denied.")
                            self.assertEqual(f.pwd(), "/")

    def test_cdup_needs_execute_on_the_parent(self):
        for backend, server in self.servers.items():
            gate = self.ids[backend]["gate"]

            def other_execute(on):
                server.sql(f"UPDATE {server.q('Files')} SET {server.q('Other Execute')}=? "
                           f"WHERE {server.q('ID')}=?", on, gate)
            with self.subTest(backend=backend), self.session(server) as raw:
                self.walk(raw, [("CWD gate/inner", OK)])
                other_execute(False)
                try:
                    self.walk(raw, [("CDUP", "550 CDUP unsuccessful.  Access denied."),
                                    ("PWD", pwd("/gate/inner/")),
                                    ("CWD /gate", "550 gate:  Access denied.")])
                finally:
                    other_execute(True)
                self.walk(raw, [("CDUP", UP), ("PWD", pwd("/gate/"))])


if __name__ == "__main__":
    unittest.main()
