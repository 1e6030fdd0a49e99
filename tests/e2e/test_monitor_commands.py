"""ftp who, kick, msg, broadcast and reload against a running server, through its admin
channel, on both backends; and what they say when no server runs."""

import datetime
import json
import os
import unittest

import wharfside
from monitor_fixture import connected, who
from wharfside import Raw, wait_until

LOG_LOGIN = 3


class MonitorCommands(wharfside.BackendTestCase):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        for server in cls.servers.values():
            server.add_user("alice", "secret")

    def each_backend(self):
        for backend, server in self.servers.items():
            with self.subTest(backend=backend):
                yield server

    def test_who_lists_each_kind_of_session(self):
        for server in self.each_backend():
            with Raw(server.port) as waiting:
                waiting.reply()
                anonymous = server.client("anonymous", "guest@example.org")
                named = server.client("alice", "secret")
                expected = ["<unknown>", "Anon 127.0.0.1", "alice"]
                rows = wait_until(lambda: (lambda r: r if sorted(x["name"] for x in r) == sorted(expected)
                                           else None)(who(server)), what="three sessions")
                self.assertEqual([r["name"] for r in rows], list(reversed(expected)))  # newest first
                for row in rows:
                    self.assertEqual((row["domain"], row["tls"], row["downloads"], row["uploads"],
                                      row["activity"]), ("Default", False, 0, 0, ""))
                    self.assertRegex(row["when"], r"\d")
                table = server.admin("who")
                self.assertEqual(table.returncode, 0, table.stderr)
                lines = table.stdout.splitlines()
                self.assertRegex(lines[0], r"^ID\s+Domain\s+Name\s+When\s+TLS\s+Downloads\s+Uploads\s+Activity$")
                self.assertIn(f"{rows[0]['id']}  Default  alice ", lines[1].lstrip())
                anonymous.close(), named.close()

    def test_times_read_alike_in_every_command(self):
        iso = r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d$"
        shown = r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d"
        for server in self.each_backend():
            server.admin("user", "add", "neverseen", "--no-password")
            before = datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)
            with server.client("alice", "secret"):
                row = wait_until(lambda: next((r for r in who(server) if r["name"] == "alice"), None),
                                 what="alice in the table")
                table = server.admin("who").stdout.splitlines()
            users = {u["login"]: u for u in json.loads(server.admin("user", "list", "--json").stdout)}
            shown_alice = json.loads(server.admin("user", "show", "alice", "--json").stdout)
            shown_never = json.loads(server.admin("user", "show", "neverseen", "--json").stdout)
            listed = {line.split()[0]: line for line in server.admin("user", "list").stdout.splitlines()}
            after = datetime.datetime.now(datetime.timezone.utc)
            # (what, value, pattern): JSON with its offset, tables in one format.
            cases = [
                ("who --json", row["when"], iso),
                ("user list --json", users["alice"]["last_on"], iso),
                ("user show --json", shown_alice["last_on"], iso),
                ("who", [l for l in table if " alice " in l][0], shown),
                ("user list", listed["alice"], shown),
            ]
            for what, value, pattern in cases:
                with self.subTest(what=what):
                    self.assertRegex(value, pattern)
                    if pattern == iso:
                        self.assertTrue(before <= datetime.datetime.fromisoformat(value) <= after, value)
            self.assertIsNone(users["neverseen"]["last_on"])
            self.assertIsNone(shown_never["last_on"])
            self.assertTrue(listed["neverseen"].endswith(" never"), listed["neverseen"])

    def test_kick_disconnects_without_a_reply_and_the_row_goes(self):
        for server in self.each_backend():
            raw, ident = connected(server)
            with raw:
                asked = server.admin("kick", str(ident))  # no terminal: the question stays unanswered
                self.assertEqual(asked.returncode, 1)
                self.assertIn("Really disconnect user(s)?", asked.stderr)
                self.assertEqual(raw.cmd("NOOP"), "200 NOOP command successful.\r\n")

                done = server.admin("kick", "--yes", str(ident), "65000")
                self.assertEqual(done.returncode, 1)  # one of the two was not there
                self.assertIn(f"Disconnected connection {ident}.", done.stderr)
                self.assertIn("there is no connection 65000", done.stderr)
                self.assertTrue(raw.closed())
                self.assertEqual(raw.buffer, b"")
                wait_until(lambda: all(r["id"] != ident for r in who(server)), what="the row to go")

    def test_msg_follows_the_next_reply_and_broadcast_reaches_everyone(self):
        for server in self.each_backend():
            first, first_id = connected(server)
            second, _ = connected(server)
            with first, second:
                sent = server.admin("msg", str(first_id), "Please", "log", "off")
                self.assertEqual(sent.returncode, 0, sent.stderr)
                self.assertEqual(first.cmd("NOOP"), "200-NOOP command successful.\r\n200 Please log off\r\n")
                self.assertEqual(second.cmd("NOOP"), "200 NOOP command successful.\r\n")

                self.assertEqual(server.admin("broadcast", "Going down at noon").returncode, 0)
                for raw in (first, second):
                    self.assertEqual(raw.cmd("NOOP"), "200-NOOP command successful.\r\n200 Going down at noon\r\n")

                too_long = server.admin("msg", str(first_id), "x" * 101)
                self.assertEqual(too_long.returncode, 1)
                self.assertIn("at most 100 characters", too_long.stderr)
                self.assertEqual(server.admin("msg", "12x", "hello").returncode, 2)
                self.assertEqual(first.cmd("NOOP"), "200 NOOP command successful.\r\n")

    def test_reload_takes_in_changed_activity_log_switches(self):
        for server in self.each_backend():
            uid = server.sql(f"SELECT {server.q('ID')} FROM {server.q('Users')} "
                             f"WHERE {server.q('Login')}='alice'")[0][0]

            def logins():
                return server.sql(f"SELECT COUNT(*) FROM {server.q('Log')} WHERE {server.q('UserID')}=? "
                                  f"AND {server.q('ActionID')}=?", uid, LOG_LOGIN)[0][0]

            before = logins()
            server.client("alice", "secret").close()
            self.assertEqual(logins(), before)  # the switch is off
            server.write_settings(server.base_settings({"LogLOGIN": 1}))
            result = server.admin("reload")
            self.assertEqual(result.returncode, 0, result.stderr)
            server.client("alice", "secret").close()
            self.assertEqual(logins(), before + 1)
            server.write_settings(server.base_settings())
            self.assertEqual(server.admin("reload").returncode, 0)


class WithoutAServer(unittest.TestCase):

    def test_each_command_says_so_and_fails(self):
        with wharfside.Server(start=False) as server:
            for args in (["who"], ["kick", "--yes", "1"], ["msg", "1", "hi"], ["broadcast", "hi"],
                         ["reload"], ["console"], ["spy", "1"]):
                with self.subTest(args=args):
                    result = server.admin(*args)
                    self.assertEqual(result.returncode, 1)
                    self.assertIn("no Wharfside server is running for", result.stderr)
                    self.assertEqual(result.stdout, "")


if __name__ == "__main__":
    unittest.main()
