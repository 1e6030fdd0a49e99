"""USER and PASS end to end: named and anonymous logins, every refusal with its text,
the 230 reply built from the user's message, and the per-account session slots."""

import datetime
import ftplib
import subprocess
import unittest

import wharfside
from wharfside import Raw, wait_until

ANON_OK = "230 Anonymous login ok.  Access restrictions apply."
INCORRECT = "530 Incorrect login"
NINETEEN = "abcdefghijklmnopqrs"
TWENTY = NINETEEN + "t"


class Logins(wharfside.BackendTestCase):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        for server in cls.servers.values():
            server.add_user("joe", "sesame")
            server.add_user("mona", "lisa", Message="Hello\r\nWelcome aboard")
            server.add_user("lf", "lf", Message="Ends in a line break\r\n")
            server.add_user("caser", "Sesame")
            server.add_user("umlaut", "grüße")
            server.add_user("quinn", NINETEEN)
            server.add_user("twenty", TWENTY)
            server.add_user("nopass")
            server.add_user("locky", "key", Locked=True)
            server.add_user("zero", "zero", Max_Users=0)
            server.add_user("solo", "lonely", Max_Users=1)
            server.add_user("trio", "three", Max_Users=3)
            server.add_user("o'brien", "shamrock")
            wharfside.add_domain(server, "LockedAnon", "127.0.0.7", Locked=True)
            wharfside.add_domain(server, "OneAnon", "127.0.0.8", Max_Users=1)
            wharfside.add_domain(server, "NoAnon", "127.0.0.10", Max_Users=0)

    def conversation(self, server, steps, host="127.0.0.1"):
        with Raw(server.port, host=host) as raw:
            raw.reply()
            for line, expected in steps:
                self.assertEqual(raw.cmd(line), expected + "\r\n", line)

    def test_login_replies(self):
        cases = {
            "USER after login is refused": [
                ("USER anonymous", "331 Guest login OK.  Send your complete e-mail address as password."),
                ("PASS a@b.example", ANON_OK),
                ("USER joe", "530 User 'joe' access denied."),
                ("PWD", '257 "/" is the current directory.')],
            "PASS without USER": [
                ("PASS sesame", "503 Bad sequence.  Do 'USER' first."),
                ("PASS", "500 'PASS': Unknown command")],
            "anonymous with an empty e-mail address": [
                ("USER anonymous", "331 Guest login OK.  Send your complete e-mail address as password."),
                ("PASS ", ANON_OK)],
            "USER Anonymous takes the named path": [
                ("USER Anonymous", "331 Password required for Anonymous."),
                ("PASS me@example.org", INCORRECT)],
            "password of 19 characters is compared": [
                ("USER quinn", "331 Password required for quinn."),
                ("PASS " + NINETEEN, "230 User 'quinn' logged in")],
            "password of 20 characters is refused": [
                ("USER twenty", "331 Password required for twenty."),
                ("PASS " + TWENTY, INCORRECT)],
            "no such user; the name is forgotten after a refusal": [
                ("USER ghost", "331 Password required for ghost."),
                ("PASS boo", INCORRECT),
                ("PASS boo", "503 Bad sequence.  Do 'USER' first."),
                ("PWD", "530 Not Logged in.")],
            "empty stored password matches nothing": [
                ("USER nopass", "331 Password required for nopass."),
                ("PASS ", INCORRECT),
                ("USER nopass", "331 Password required for nopass."),
                ("PASS x", INCORRECT)],
            "wrong password, then the right one after a new USER": [
                ("USER joe", "331 Password required for joe."),
                ("PASS sesam", INCORRECT),
                ("USER joe", "331 Password required for joe."),
                ("PASS sesame", "230 User 'joe' logged in")],
            "a typed password matches in any case": [
                ("USER caser", "331 Password required for caser."),
                ("PASS sEsAmE", "230 User 'caser' logged in")],
            "only ASCII letters are folded": [
                ("USER umlaut", "331 Password required for umlaut."),
                ("PASS grÜße", INCORRECT),
                ("USER umlaut", "331 Password required for umlaut."),
                ("PASS GRüßE", "230 User 'umlaut' logged in")],
            "locked account, right password": [
                ("USER locky", "331 Password required for locky."),
                ("PASS key", "530 Account locked. Cannot login.")],
            "locked account, wrong password: the password is checked first": [
                ("USER locky", "331 Password required for locky."),
                ("PASS nokey", INCORRECT)],
            "Max Users 0": [
                ("USER zero", "331 Password required for zero."),
                ("PASS zero", "530 Too many users for this account or class.")],
            "a quote in the login name": [
                ("USER o'brien", "331 Password required for o'brien."),
                ("PASS shamrock", "230 User 'o'brien' logged in")],
            "the user's message heads the 230 reply": [
                ("USER mona", "331 Password required for mona."),
                ("PASS lisa", "230-Hello\r\n230-Welcome aboard\r\n230 User 'mona' logged in")],
            "a message ending in a line break gets no empty line": [
                ("USER lf", "331 Password required for lf."),
                ("PASS lf", "230-Ends in a line break\r\n230 User 'lf' logged in")],
            "a second PASS after the login": [
                ("USER joe", "331 Password required for joe."),
                ("PASS sesame", "230 User 'joe' logged in"),
                ("PASS sesame", "503 Already logged in."),
                ("PWD", '257 "/" is the current directory.')],
        }
        anonymous_cases = {
            "127.0.0.7": ("anonymous locked; the name stays for another PASS",
                          "530 Anonymous logins not permitted"),
            "127.0.0.10": ("anonymous Max Users 0", "530 Too many anonymous logins"),
        }
        for backend, server in self.servers.items():
            for name, steps in cases.items():
                with self.subTest(backend=backend, case=name):
                    self.conversation(server, steps)
            for host, (name, refusal) in anonymous_cases.items():
                with self.subTest(backend=backend, case=name):
                    self.conversation(server, [("USER anonymous", "331 Guest login OK.  Send your complete "
                                                "e-mail address as password."),
                                               ("PASS a@b.example", refusal),
                                               ("PASS a@b.example", refusal)], host=host)

    def test_session_slots(self):
        kinds = [
            # (host, user, password, refusal): named accounts forget the name after a
            # refusal, anonymous ones keep it.
            ("127.0.0.1", "solo", "lonely", "530 Too many users for this account or class."),
            ("127.0.0.8", "anonymous", "a@b.example", "530 Too many anonymous logins"),
        ]
        for backend, server in self.servers.items():
            for host, user, password, refusal in kinds:
                with self.subTest(backend=backend, user=user):
                    first = ftplib.FTP()
                    first.connect(host, server.port, timeout=10)
                    first.login(user, password)
                    # A repeated PASS takes no second slot.
                    with self.assertRaisesRegex(ftplib.error_perm, "^503 Already logged in"):
                        first.sendcmd("PASS " + password)
                    with Raw(server.port, host=host) as second:
                        second.reply()
                        second.cmd("USER " + user)
                        self.assertEqual(second.cmd("PASS " + password), refusal + "\r\n")
                        first.quit()

                        # The slot comes free when the first session has ended.
                        def login():
                            if user != "anonymous":
                                second.cmd("USER " + user)
                            return second.cmd("PASS " + password).startswith("230")
                        wait_until(login, what="the slot of the ended session")

                        # Exactly one slot was taken: a third login is refused again.
                        with Raw(server.port, host=host) as third:
                            third.reply()
                            third.cmd("USER " + user)
                            self.assertEqual(third.cmd("PASS " + password), refusal + "\r\n")

    def test_simultaneous_logins_take_exactly_max_users_slots(self):
        for backend, server in self.servers.items():
            with self.subTest(backend=backend):
                raws = [Raw(server.port) for _ in range(12)]
                try:
                    for raw in raws:
                        raw.reply()
                        raw.send("USER trio\r\n")
                    for raw in raws:
                        raw.reply()
                    for raw in raws:  # all at once, on twelve session threads
                        raw.send("PASS three\r\n")
                    replies = sorted(raw.reply() for raw in raws)
                finally:
                    for raw in raws:
                        raw.close()
                self.assertEqual(replies, ["230 User 'trio' logged in\r\n"] * 3 +
                                 ["530 Too many users for this account or class.\r\n"] * 9)

    def test_clients_log_in_and_last_on_is_stored(self):
        for backend, server in self.servers.items():
            with self.subTest(backend=backend):
                before = datetime.datetime.now().replace(microsecond=0)
                with server.client() as f:
                    self.assertEqual(f.login("mona", "LISA"),
                                     "230-Hello\n230-Welcome aboard\n230 User 'mona' logged in")
                    self.assertEqual(f.pwd(), "/")
                last_on = server.sql(f"SELECT {server.q('Last On')} FROM {server.q('Users')} "
                                     f"WHERE {server.q('Login')}='mona'")[0][0]
                self.assertLessEqual(before, last_on)
                self.assertLessEqual(last_on, datetime.datetime.now())

                url = f"ftp://127.0.0.1:{server.port}/"
                ok = subprocess.run(["curl", "-sS", "-v", "-I", url, "--user", "caser:SESAME"],
                                    capture_output=True, text=True, timeout=30)
                self.assertEqual(ok.returncode, 0, ok.stderr)
                self.assertIn("< 230 User 'caser' logged in", ok.stderr)
                bad = subprocess.run(["curl", "-sS", "-v", "-I", url, "--user", "caser:wrong"],
                                     capture_output=True, text=True, timeout=30)
                self.assertEqual(bad.returncode, 67, bad.stderr)  # curl: login denied
                self.assertIn("< 530 Incorrect login", bad.stderr)


if __name__ == "__main__":
    unittest.main()
