"""The database going away under a running server: PostgreSQL restarted while clients
transfer, a SQLite file briefly unreadable. Commands that meet the outage get 451;
afterwards every session and new logins work, and nothing acknowledged is lost."""

import json
import ftplib
import hashlib
import io
import os
import secrets
import threading
import time
import unittest

import wharfside

CLIENTS = 50
PASSWORD = "pw"


def sha(data):
    return hashlib.sha256(data).hexdigest()


class Worker(threading.Thread):
    """One logged-in client that uploads a new file and downloads one of its own
    acknowledged files, over and over, until told to stop. Every reply that is not a
    success must be 451, the answer to a command that met the outage."""

    def __init__(self, server, login, index):
        super().__init__(daemon=True)
        self.server, self.login, self.index = server, login, index
        self.stored = {}          # name -> sha256 of every upload acknowledged with 226
        self.unexpected = []      # replies that are neither success nor 451
        self.failures_451 = 0
        self.last_success = 0.0   # monotonic time of the last full upload and download
        self.stop = threading.Event()
        self.ftp = server.client(login, PASSWORD, timeout=30)

    def _step(self, n):
        name = f"w{self.index}_{n}.bin"
        data = secrets.token_bytes(16384 + 1024 * (n % 48))
        reply = self.ftp.storbinary(f"STOR {name}", io.BytesIO(data))
        if reply.startswith("226"):
            self.stored[name] = sha(data)
        back = io.BytesIO()
        self.ftp.retrbinary(f"RETR {name}", back.write)
        if sha(back.getvalue()) != sha(data):
            self.unexpected.append(f"RETR {name}: different bytes")
            return
        self.last_success = time.monotonic()

    def run(self):
        n = 0
        while not self.stop.is_set():
            n += 1
            try:
                self._step(n)
            except ftplib.error_temp as e:
                if str(e).startswith("451"):
                    self.failures_451 += 1
                else:
                    self.unexpected.append(str(e))
            except (ftplib.Error, OSError, EOFError) as e:
                self.unexpected.append(f"{type(e).__name__}: {e}")
                return


class PostgreSQLOutage(unittest.TestCase):
    def setUp(self):
        self.pg = wharfside.PrivatePostgres()
        self.addCleanup(self.pg.close)
        self.server = wharfside.Server("postgresql", pg_conninfo=self.pg.conninfo)
        self.addCleanup(self.server.close)
        uid, root = self.server.add_user("loader", PASSWORD)
        group = self.server.system_group(self.server.domain())
        self.server.add_directory(root, "up", owner=uid, group=group)
        self.server.sql(f"UPDATE {self.server.q('Users')} SET {self.server.q('Start Directory')}='/up', "
                        f"{self.server.q('Max Users')}=? WHERE {self.server.q('ID')}=?", CLIENTS + 5, uid)

    def test_transfers_go_on_and_nothing_acknowledged_is_lost(self):
        workers = [Worker(self.server, "loader", i) for i in range(CLIENTS)]
        for w in workers:
            w.start()
        try:
            started = time.monotonic()
            wharfside.wait_until(lambda: all(w.last_success > started for w in workers), timeout=60,
                                 what="every client to transfer before the restart")
            self.pg.restart()
            back = time.monotonic()
            wharfside.wait_until(lambda: all(w.last_success > back or not w.is_alive() for w in workers),
                                 timeout=60, what="every session to transfer again after the restart")
        finally:
            for w in workers:
                w.stop.set()
            for w in workers:
                w.join(60)
        self.assertIsNone(self.server.process.poll(), "the server exited")
        for w in workers:
            self.assertEqual(w.unexpected, [], f"client {w.index}")
            self.assertTrue(w.last_success > back, f"client {w.index} never transferred again")
            w.ftp.quit()
        self.assertGreater(sum(w.failures_451 for w in workers), 0, "the restart went unnoticed")

        # A new login reads back every acknowledged upload as it was sent.
        check = self.server.client("loader", PASSWORD)
        for w in workers:
            for name, digest in w.stored.items():
                back_data = io.BytesIO()
                check.retrbinary(f"RETR {name}", back_data.write)
                self.assertEqual(sha(back_data.getvalue()), digest, name)
        check.quit()
        self.assertIn("opened again", self.server.stderr())
        self.assertEqual(self.server.stop(), 0)


    def test_a_client_greeted_while_the_database_was_down_logs_in_once_it_is_back(self):
        self.pg.stop()
        with wharfside.Raw(self.server.port) as raw:
            self.assertTrue(raw.reply().startswith("220"))
            self.assertTrue(raw.cmd("USER loader").startswith("331"))
            self.assertTrue(raw.cmd(f"PASS {PASSWORD}").startswith("451"))
            self.pg.start()
            # The first use after the outage may still meet the lost connection.
            reply = wharfside.wait_until(
                lambda: (lambda r: r if not r.startswith("451") else None)(raw.cmd(f"PASS {PASSWORD}")),
                timeout=15, what="a login once the database is back")
            self.assertTrue(reply.startswith("230"), reply)
            self.assertTrue(raw.cmd("PWD").startswith('257 "/up'))
            # The connection table learns the domain the session found at login.
            rows = json.loads(self.server.admin("who", "--json").stdout)
            self.assertEqual([(r["name"], r["domain"]) for r in rows], [("loader", "Default")])


class SQLiteFileBrieflyUnreadable(unittest.TestCase):
    def test_commands_get_451_then_every_session_and_new_logins_work(self):
        server = wharfside.Server("sqlite")
        self.addCleanup(server.close)
        uid, root = server.add_user("reader", PASSWORD)
        group = server.system_group(server.domain())
        up, host = server.add_directory(root, "up", owner=uid, group=group)
        with open(os.path.join(host, "kept.txt"), "wb") as f:
            f.write(b"kept")
        server.add_entry(up, "kept.txt", owner=uid, group=group, size=4)
        sessions = [server.client("reader", PASSWORD) for _ in range(3)]
        for s in sessions:
            s.cwd("/up")

        # Everything into the file itself first: pages still in the write-ahead log
        # would be read from there.
        server.sql("PRAGMA wal_checkpoint(TRUNCATE)")
        database = os.path.join(server.dir, "wharfside.db")
        with open(database, "r+b") as f:
            whole = f.read()
            f.truncate(0)
        try:
            with self.assertRaises(ftplib.error_temp) as met:
                sessions[0].sendcmd("STAT /up/kept.txt")
            self.assertTrue(str(met.exception).startswith("451"), met.exception)
        finally:
            with open(database, "r+b") as f:
                f.write(whole)

        def everyone_works():
            try:
                return all("kept.txt" in s.nlst() for s in sessions)
            except ftplib.error_temp:
                return False  # a use during the pause before the next attempt
        wharfside.wait_until(everyone_works, timeout=15, what="the sessions to work again")
        fresh = server.client("reader", PASSWORD)
        self.assertIn("kept.txt", " ".join(fresh.nlst("/up")))
        fresh.quit()
        for s in sessions:
            s.quit()
        self.assertIsNone(server.process.poll())
        self.assertIn("opened again", server.stderr())


if __name__ == "__main__":
    unittest.main()
