"""Speed limits per user and per group: a limited session's transfers take about the
time their rate gives, the group's limit applies where the user has none, and a session
without a limit beside them keeps its own pace. The bands are wide on purpose: they
catch a limit that is not applied or applied many times over, not a slow machine."""

import io
import json
import os
import secrets
import threading
import time
import unittest

from wharfside import BackendTestCase

SIZE = 2 * 1024 * 1024  # 2 MiB at 1 MiB/s: about two seconds
RATE_KIB = 1024
BAND = (1.5, 6.0)


class TransferRates(BackendTestCase):
    def user_with_file(self, server, group=None):
        """A fresh user with a directory holding a 2 MiB file; (login, data)."""
        login = "r" + secrets.token_hex(4)
        uid, root = server.add_user(login, "pw", group=group)
        group = group if group is not None else server.system_group(server.domain())
        pub, host = server.add_directory(root, "pub", owner=uid, group=group)
        data = os.urandom(SIZE)
        with open(os.path.join(host, "big.bin"), "wb") as f:
            f.write(data)
        server.add_entry(pub, "big.bin", owner=uid, group=group, size=SIZE, perms="rw-r--r--")
        return login, data

    def admin_ok(self, server, *args):
        done = server.admin(*args)
        self.assertEqual(done.returncode, 0, done.stderr)
        return done

    @staticmethod
    def timed(server, login, action, results, key):
        """Logs in, runs one transfer and records (seconds, what came back)."""
        with server.client(login, "pw", timeout=30) as ftp:
            ftp.cwd("/pub")
            started = time.monotonic()
            got = action(ftp)
            results[key] = (time.monotonic() - started, got)

    def test_limits_of_users_and_groups_hold_their_sessions_and_no_other(self):
        for server in self.each_backend():
            # The user's own limit, set and shown through the command line.
            own, own_data = self.user_with_file(server)
            self.admin_ok(server, "user", "edit", own, "--download-rate", str(RATE_KIB))
            shown = json.loads(self.admin_ok(server, "user", "show", own, "--json").stdout)
            self.assertEqual((shown["download-rate"], shown["upload-rate"]), (RATE_KIB, 0))

            # A group's limits for a member without any of its own.
            group_name = "g" + secrets.token_hex(3)
            self.admin_ok(server, "group", "add", group_name, "--download-rate", str(RATE_KIB),
                          "--upload-rate", "7")
            self.admin_ok(server, "group", "edit", group_name, "--upload-rate", "0")
            shown = json.loads(self.admin_ok(server, "group", "show", group_name, "--json").stdout)
            self.assertEqual((shown["download-rate"], shown["upload-rate"]), (RATE_KIB, 0))
            group_id = server.sql(f"SELECT {server.q('ID')} FROM {server.q('Groups')} "
                                  f"WHERE {server.q('Name')}=?", group_name)[0][0]
            member, member_data = self.user_with_file(server, group=group_id)

            # An upload limit; the user's wins over a slower group's.
            uploader, _ = self.user_with_file(server, group=group_id)
            self.admin_ok(server, "group", "edit", group_name, "--upload-rate", "64")
            self.admin_ok(server, "user", "edit", uploader, "--upload-rate", str(RATE_KIB))
            upload = os.urandom(SIZE)

            free, free_data = self.user_with_file(server)

            def download(ftp):
                sink = io.BytesIO()
                ftp.retrbinary("RETR big.bin", sink.write, blocksize=65536)
                return sink.getvalue()

            def store(ftp):
                ftp.storbinary("STOR up.bin", io.BytesIO(upload), blocksize=65536)
                return None

            results = {}
            limited = [threading.Thread(target=self.timed, args=(server, login, action, results, key))
                       for login, action, key in ((own, download, "own"),
                                                  (member, download, "group"),
                                                  (uploader, store, "upload"))]
            for thread in limited:
                thread.start()
            # Beside them, for as long as they run: a session without a limit, again and
            # again.
            free_times = []
            with server.client(free, "pw", timeout=30) as ftp:
                ftp.cwd("/pub")
                while any(thread.is_alive() for thread in limited) or not free_times:
                    started = time.monotonic()
                    self.assertEqual(download(ftp), free_data)
                    free_times.append(time.monotonic() - started)
            for thread in limited:
                thread.join(60)

            self.assertEqual(results["own"][1], own_data)
            self.assertEqual(results["group"][1], member_data)
            for key in ("own", "group", "upload"):
                with self.subTest(key):
                    self.assertGreater(results[key][0], BAND[0], key)
                    self.assertLess(results[key][0], BAND[1], key)
            middle = sorted(free_times)[len(free_times) // 2]
            self.assertLess(middle, results["own"][0] / 3, free_times)
            with server.client(uploader, "pw") as ftp:
                sink = io.BytesIO()
                ftp.retrbinary("RETR /pub/up.bin", sink.write)
                self.assertEqual(sink.getvalue(), upload)

            # Not a number, or below zero: refused, nothing stored.
            for args in ((own, "--download-rate", "-1"), (own, "--upload-rate", "fast")):
                with self.subTest(args):
                    self.assertNotEqual(server.admin("user", "edit", *args).returncode, 0)
            shown = json.loads(self.admin_ok(server, "user", "show", own, "--json").stdout)
            self.assertEqual((shown["download-rate"], shown["upload-rate"]), (RATE_KIB, 0))


if __name__ == "__main__":
    unittest.main()
