"""The idle time-out: a session that sends nothing for longer than the Timeout setting
is told so and disconnected at the next five-second tick; a session that keeps talking
stays."""

import time
import unittest

import wharfside
from wharfside import Raw


class IdleTimeout(wharfside.BackendTestCase):
    settings = {"Timeout": 5}

    def test_idle_client_is_closed_and_a_talking_one_is_not(self):
        for backend, server in self.servers.items():
            with self.subTest(backend=backend), \
                    Raw(server.port, timeout=20) as idle, Raw(server.port, timeout=20) as busy:
                idle.reply(), busy.reply()
                idle.cmd("USER anonymous")
                idle.cmd("PASS idle@example.org")
                started = time.monotonic()
                # Every command line counts as activity: one each second keeps busy alive
                # while idle reaches its limit (5 s) and then the next tick (at most 5 s more).
                deadline = started + 25
                got = None
                idle.sock.settimeout(1.0)
                while time.monotonic() < deadline:
                    self.assertEqual(busy.cmd("NOOP"), "200 NOOP command successful.\r\n")
                    try:
                        got = idle.reply()
                        break
                    except TimeoutError:
                        continue
                elapsed = time.monotonic() - started
                self.assertEqual(got, "421 Timeout (5 seconds): closing connection.\r\n")
                self.assertGreater(elapsed, 4.5)
                self.assertTrue(idle.closed())
                self.assertEqual(busy.cmd("NOOP"), "200 NOOP command successful.\r\n")


if __name__ == "__main__":
    unittest.main()
