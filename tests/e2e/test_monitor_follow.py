"""ftp console and ftp spy: followers of a running server's SITE MSG texts and of one
connection's traffic and transfers; and a watcher that reads nothing never costs the
watched client its speed or the server its memory."""

import json
import os
import re
import socket
import time
import unittest

import wharfside
from monitor_fixture import Follower, connected
from wharfside import Raw, wait_until

SITE_MSG_RIGHT = 9
PROGRESS = re.compile(r"^-- ")


def passive(raw):
    """Opens the data connection of a PASV reply."""
    numbers = re.search(r"\((\d+),(\d+),(\d+),(\d+),(\d+),(\d+)\)", raw.cmd("PASV")).groups()
    return socket.create_connection(("127.0.0.1", int(numbers[4]) * 256 + int(numbers[5])), timeout=10)


def log_in(raw, login, password="pw"):
    raw.cmd("USER " + login)
    reply = raw.cmd("PASS " + password)
    assert reply.startswith("230"), reply


class Followers(wharfside.BackendTestCase):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        for server in cls.servers.values():
            domain = server.domain()
            group = server.insert("Groups", Name="talkers", Domain=domain)
            server.insert("Site List", Group_ID=group, Site_ID=SITE_MSG_RIGHT, Domain_ID=domain)
            uid, root = server.add_user("alice", "pw", group=group)
            pub, host = server.add_directory(root, "pub", owner=uid, group=group)
            with open(os.path.join(host, "big.bin"), "wb") as f:
                f.write(os.urandom(300000))
            server.add_entry(pub, "big.bin", owner=uid, group=group, size=300000)

    def each_backend(self):
        for backend, server in self.servers.items():
            with self.subTest(backend=backend):
                yield server

    def test_console_follows_site_msg_texts_in_order(self):
        for server in self.each_backend():
            raw, _ = connected(server)
            with raw, Follower(server, "console") as console:
                console.wait_attached()
                log_in(raw, "alice")
                for text in ("first", "second  with blanks", "third"):
                    self.assertEqual(raw.cmd("SITE MSG " + text), "200 Console message sent.\r\n")
                console.wait_for("alice: third")
                self.assertEqual(console.output(), ["alice: first", "alice: second  with blanks", "alice: third"])

    def test_spy_shows_commands_replies_and_transfers_in_order(self):
        for server in self.each_backend():
            raw, ident = connected(server)
            with raw, Follower(server, "spy", str(ident)) as spy:
                spy.wait_attached()
                log_in(raw, "alice")
                raw.cmd("CWD pub"), raw.cmd("TYPE I")
                with passive(raw) as data:
                    raw.send("RETR big.bin\r\n")
                    raw.reply()
                    while data.recv(65536):
                        pass
                self.assertEqual(raw.reply(), "226 Transfer Complete.  Data connection closed.\r\n")
                with passive(raw) as data:
                    raw.send("STOR up.bin\r\n")
                    raw.reply()
                    data.sendall(os.urandom(5000))
                self.assertTrue(raw.reply().startswith("226"))
                raw.cmd("QUIT")
                self.assertEqual(spy.finish(), 0)
                out = spy.output()
                self.assertIn("The connection has ended.", spy.errors())

                traffic = [line for line in out if not PROGRESS.match(line)]
                self.assertEqual(traffic[:6], ["USER alice", "331 Password required for alice.", "PASS",
                                               "230 User 'alice' logged in", "CWD pub", "250 CWD command successful."])
                self.assertNotIn("pw", "\n".join(out))
                retr = out.index("RETR big.bin")
                self.assertEqual(out[retr + 1], "150 File status OK.  Opening data connection for big.bin (300000 bytes).")
                self.assertEqual(out[retr + 2], "-- download big.bin")
                ended = out.index("-- transfer ended", retr)
                self.assertTrue(out[ended - 1].startswith("-- [") and out[ended - 1].endswith("100%  big.bin"),
                                out[retr:ended + 2])
                self.assertEqual(out[ended + 1], "226 Transfer Complete.  Data connection closed.")

                stor = out.index("STOR up.bin")
                self.assertEqual(out[stor + 2], "-- upload up.bin")
                self.assertRegex(out[stor + 3], r"^-- up\.bin: \d+ bytes received$")
                self.assertEqual(out[-2:], ["QUIT", "221 Goodbye."])

    def test_the_last_spy_takes_over(self):
        for server in self.each_backend():
            raw, ident = connected(server)
            with raw, Follower(server, "spy", str(ident)) as first:
                first.wait_attached()
                with Follower(server, "spy", str(ident)) as second:
                    second.wait_attached()
                    self.assertEqual(first.finish(), 1)
                    self.assertTrue(any("another spy took over" in e for e in first.errors()), first.errors())
                    raw.cmd("NOOP")
                    second.wait_for("200 NOOP command successful.")
                    self.assertEqual(first.output(), [])


class ASpyThatReadsNothing(unittest.TestCase):
    """100 000 NOOPs from a client whose spy never reads: the server's memory stays flat
    and the client gets its replies as fast as without the spy."""

    NOOPS, BATCH = 100000, 500

    @staticmethod
    def rss_kib(pid):
        with open(f"/proc/{pid}/status") as f:
            return int(re.search(r"VmRSS:\s+(\d+)", f.read()).group(1))

    def noops(self, raw):
        started = time.monotonic()
        batch = b"NOOP\r\n" * self.BATCH
        expected = b"200 NOOP command successful.\r\n" * self.BATCH
        for _ in range(self.NOOPS // self.BATCH):
            raw.send(batch)
            got = b""
            while len(got) < len(expected):
                chunk = raw.sock.recv(1 << 16)
                self.assertTrue(chunk, "the server closed the connection")
                got += chunk
            self.assertEqual(got, expected)
        return time.monotonic() - started

    def test_memory_stays_flat_and_the_client_keeps_its_speed(self):
        with wharfside.Server() as server:
            raw, ident = connected(server)
            with raw:
                self.noops(raw)  # warm: the first run grows what every run needs
                unwatched = self.noops(raw)
                channel = socket.socket(socket.AF_UNIX)
                channel.connect(os.path.join(server.env["XDG_RUNTIME_DIR"],
                                             [n for n in os.listdir(server.env["XDG_RUNTIME_DIR"])
                                              if n.endswith(".admin")][0]))
                with channel:
                    channel.sendall(json.dumps({"op": "spy", "id": ident}).encode() + b"\n")
                    # Attached once the session echoes: its traffic starts to reach the channel.
                    wait_until(lambda: raw.cmd("NOOP") and self._pending(channel), what="the spy to attach")
                    before = self.rss_kib(server.process.pid)
                    watched = self.noops(raw)
                    after = self.rss_kib(server.process.pid)
                # A sanitized build keeps freed memory in quarantine: only its own figure
                # would grow, so the bound is checked on the ordinary build.
                if not os.environ.get("WHARFSIDE_SANITIZER_LOGS"):
                    self.assertLess(after - before, 2 * 1024,
                                    f"server grew from {before} to {after} KiB")
                self.assertLess(watched, 2 * unwatched + 1.0,
                                f"{watched:.2f} s with a spy against {unwatched:.2f} s without")
                self.assertEqual(raw.cmd("NOOP"), "200 NOOP command successful.\r\n")
            self.assertIsNone(server.process.poll())

    @staticmethod
    def _pending(channel):
        channel.setblocking(False)
        try:
            return len(channel.recv(1 << 16, socket.MSG_PEEK)) > 0
        except BlockingIOError:
            return False
        finally:
            channel.setblocking(True)


if __name__ == "__main__":
    unittest.main()
