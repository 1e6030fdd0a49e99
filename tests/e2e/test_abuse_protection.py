"""Protection against hostile clients: a connection that does not log in in time is
closed, caps on connections refuse the one too many, and an address that keeps failing
to log in waits longer each time and is then banned, in the database, across restarts."""

import json
import time
import unittest

from wharfside import BACKENDS, RawFrom, Server, wait_until

TOO_MANY = "421 Too many connections, try again later.\r\n"
BANNED = "421 Access denied.\r\n"
GREETING = "220 "


def greeted_or_refused(server, source):
    """A new control connection from source: (the connection, its first reply)."""
    raw = RawFrom(server.port, source, timeout=10)
    return raw, raw.reply()


class LoginGrace(unittest.TestCase):
    def test_a_client_that_does_not_log_in_is_closed_and_a_logged_in_one_stays(self):
        with Server("sqlite", settings={"LoginTimeout": 2, "Timeout": 600}) as server:
            with RawFrom(server.port, "127.0.0.1", timeout=20) as silent, \
                    RawFrom(server.port, "127.0.0.1", timeout=20) as member:
                silent.reply(), member.reply()
                member.cmd("USER anonymous")
                self.assertTrue(member.cmd("PASS grace@example.org").startswith("230"))
                started = time.monotonic()
                # Within the limit and the five-second tick after it.
                self.assertEqual(silent.reply(), "421 Login timeout (2 seconds): closing connection.\r\n")
                self.assertGreater(time.monotonic() - started, 1.5)
                self.assertTrue(silent.closed())
                self.assertEqual(member.cmd("NOOP"), "200 NOOP command successful.\r\n")


class ConnectionCaps(unittest.TestCase):
    def test_caps_refuse_past_the_limit_and_accept_again_when_one_closes(self):
        with Server("sqlite", settings={"MaxConnections": 3, "MaxPerAddress": 2}) as server:
            held = []
            try:
                # A third from one address, then a fourth for the whole server.
                for source, expected in (("127.0.0.2", GREETING), ("127.0.0.2", GREETING),
                                         ("127.0.0.2", TOO_MANY), ("127.0.0.3", GREETING),
                                         ("127.0.0.4", TOO_MANY)):
                    raw, first = greeted_or_refused(server, source)
                    if expected == GREETING:
                        held.append(raw)
                        self.assertTrue(first.startswith(GREETING), (source, first))
                        continue
                    with raw:
                        self.assertEqual(first, expected, source)
                        self.assertTrue(raw.closed())
                with held.pop(0) as leaving:
                    leaving.cmd("QUIT")

                def admitted():
                    raw, first = greeted_or_refused(server, "127.0.0.2")
                    if first.startswith(GREETING):
                        return raw
                    raw.close()
                    return None

                held.append(wait_until(admitted, what="a place once a session has closed"))
                self.assertIn("MaxPerAddress is reached", server.stderr())
                self.assertIn("MaxConnections is reached", server.stderr())
            finally:
                for raw in held:
                    raw.close()


class FailedLoginBans(unittest.TestCase):
    SETTINGS = {"BanAfter": 3, "BanWindow": 10, "BanMinutes": 30, "LogLOGIN": 1}
    ATTACKER, OTHER = "127.0.0.5", "127.0.0.6"

    def test_an_address_that_keeps_failing_is_banned_until_the_ban_ends(self):
        for backend in BACKENDS:
            with self.subTest(backend), Server(backend, settings=self.SETTINGS, start=False) as server:
                # A database made before bans existed: the start-up adds what they need.
                server.sql(f"DROP TABLE {server.q('bans')}")
                server.sql(f"DELETE FROM {server.q('Action List')} WHERE {server.q('ID')}=13")
                server.start()
                server.add_user("alice", "secret")
                self.fail_until_banned(server)

                # Turned away right after the accept, while others log in.
                raw, first = greeted_or_refused(server, self.ATTACKER)
                with raw:
                    self.assertEqual(first, BANNED)
                    self.assertTrue(raw.closed())
                self.assert_logs_in(server, self.OTHER)
                log = server.sql(f"SELECT {server.q('IP')}, {server.q('More')} FROM {server.q('Log')} "
                                 f"WHERE {server.q('ActionID')}=13")
                self.assertEqual([ip for ip, _ in log], [self.ATTACKER])
                self.assertTrue(log[0][1].startswith("until "), log)
                listed = json.loads(server.admin("ban", "list", "--json").stdout)
                self.assertEqual([row["address"] for row in listed], [self.ATTACKER])

                # The ban is the database's: a restarted server still keeps it.
                self.assertEqual(server.stop(), 0)
                server.start()
                raw, first = greeted_or_refused(server, self.ATTACKER)
                with raw:
                    self.assertEqual(first, BANNED)
                # And so does another server on the same PostgreSQL database.
                if backend == "postgresql":
                    with Server(settings=self.SETTINGS, database_of=server) as other:
                        raw, first = greeted_or_refused(other, self.ATTACKER)
                        with raw:
                            self.assertEqual(first, BANNED)

                # Once its time is over the address is let in again.
                server.sql(f"UPDATE {server.q('bans')} SET {server.q('ends')}=? WHERE {server.q('address')}=?",
                           "2001-01-01 00:00:00", self.ATTACKER)
                wait_until(lambda: self.greeted(server, self.ATTACKER), timeout=15,
                           what="the ended ban to be noticed")
                self.assert_logs_in(server, self.ATTACKER)
                self.assertEqual(server.stop(), 0)

    def fail_until_banned(self, server):
        """Wrong passwords from the attacker: each answered later than the one before,
        with another address served in full meanwhile; the last one ends the session."""
        with RawFrom(server.port, self.ATTACKER, timeout=20) as attacker:
            attacker.reply()
            waits = []
            for attempt in range(3):
                attacker.cmd("USER alice")
                sent = time.monotonic()
                attacker.send("PASS wrong\r\n")
                if attempt == 2:
                    # Served in full while the attacker still waits for its answer
                    # (1.5 s): its delay holds no other session.
                    self.assert_logs_in(server, self.OTHER)
                    self.assertLess(time.monotonic() - sent, 1.45)
                self.assertEqual(attacker.reply(), "530 Incorrect login\r\n")
                waits.append(time.monotonic() - sent)
            self.assertTrue(attacker.closed())
        self.assertGreater(waits[0], 0.4)
        self.assertGreater(waits[1], 0.9)
        self.assertGreater(waits[2], 1.4)

    def assert_logs_in(self, server, source):
        with RawFrom(server.port, source, timeout=10) as raw:
            self.assertTrue(raw.reply().startswith(GREETING))
            raw.cmd("USER alice")
            self.assertTrue(raw.cmd("PASS secret").startswith("230"))

    @staticmethod
    def greeted(server, source):
        raw, first = greeted_or_refused(server, source)
        raw.close()
        return first.startswith(GREETING)


class BanCommands(unittest.TestCase):
    def test_ban_add_list_and_delete(self):
        with Server("sqlite") as server:
            added = server.admin("ban", "add", "127.0.0.7", "--minutes", "5")
            self.assertEqual(added.returncode, 0, added.stderr)
            self.assertIn("banned 127.0.0.7 until ", added.stderr)
            self.assertIn("127.0.0.7", server.admin("ban", "list").stdout)
            # The running server learns of it from the table at its next tick.
            wait_until(lambda: not FailedLoginBans.greeted(server, "127.0.0.7"), timeout=15,
                       what="the server to see the new ban")
            self.assertEqual(server.admin("ban", "delete", "127.0.0.7").returncode, 0)
            wait_until(lambda: FailedLoginBans.greeted(server, "127.0.0.7"), timeout=15,
                       what="the server to see the ban lifted")
            self.assertEqual(json.loads(server.admin("ban", "list", "--json").stdout), [])

            for args, code in ((["ban", "delete", "127.0.0.7"], 1),
                               (["ban", "add", "not-an-address"], 2),
                               (["ban", "add", "127.0.0.8", "--minutes", "0"], 2)):
                with self.subTest(args):
                    self.assertEqual(server.admin(*args).returncode, code)


if __name__ == "__main__":
    unittest.main()
