"""The admin channel itself: whatever arrives on it, the server goes on serving; only
the server's own user (and root) may use it."""

import contextlib
import json
import os
import socket
import subprocess
import sys
import unittest

import wharfside
from monitor_fixture import who
from wharfside import Raw, wait_until


class AdminChannel(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.server = wharfside.Server()
        run = cls.server.env["XDG_RUNTIME_DIR"]
        cls.path = os.path.join(run, next(n for n in os.listdir(run) if n.endswith(".admin")))

    @classmethod
    def tearDownClass(cls):
        cls.server.close()

    def channel(self):
        s = socket.socket(socket.AF_UNIX)
        s.settimeout(10)
        s.connect(self.path)
        self.addCleanup(s.close)
        return s

    @staticmethod
    def closed_by_server(s):
        try:
            while s.recv(65536):
                pass
            return True
        except ConnectionResetError:
            return True

    def assert_still_serving(self):
        with Raw(self.server.port) as raw:
            self.assertTrue(raw.reply().startswith("220"))
            self.assertEqual(raw.cmd("NOOP"), "200 NOOP command successful.\r\n")
        self.assertIsInstance(who(self.server), list)

    def test_socket_is_private(self):
        self.assertEqual(os.stat(self.path).st_mode & 0o777, 0o600)

    def test_a_bad_request_closes_only_its_own_connection(self):
        bystander = self.channel()
        cases = {
            "not JSON": b"garbage\n",
            "not an object": b"[1,2]\n",
            "no op": b'{"ids":[1]}\n',
            "wrong member types": b'{"op":"kick","ids":"all"}\n',
            "too long": b"{" + b" " * 5000,
        }
        for what, request in cases.items():
            with self.subTest(what):
                s = self.channel()
                s.sendall(request)
                self.assertTrue(self.closed_by_server(s))
        wait_until(lambda: self.server.stderr().count("admin channel:") >= len(cases), what="the log lines")
        self.assertIn("the channel connection is closed", self.server.stderr())
        # An op the server does not know is refused in a reply; the connection stays.
        bystander.sendall(b'{"op":"dance"}\n{"op":"who"}\n')
        reader = bystander.makefile("rb")
        refusal, answer = json.loads(reader.readline()), json.loads(reader.readline())
        self.assertEqual((refusal["reply"], refusal["ok"]), ("dance", False))
        self.assertEqual((answer["reply"], answer["ok"]), ("who", True))
        self.assert_still_serving()

    def test_connections_beyond_64_are_refused_until_one_closes(self):
        def served():
            s = self.channel()
            s.sendall(b'{"op":"who"}\n')
            return s, json.loads(s.makefile("rb").readline())["ok"]

        held = []
        for _ in range(64):
            s, ok = served()
            self.assertTrue(ok)
            held.append(s)
        refused = self.channel()
        with contextlib.suppress(BrokenPipeError):
            refused.sendall(b'{"op":"who"}\n')
        self.assertTrue(self.closed_by_server(refused))
        wait_until(lambda: "64 connections are open" in self.server.stderr(), what="the log line")
        held.pop().close()
        # The server sees the close in its own time; then a newcomer is served again.
        def newcomer_served():
            with contextlib.suppress(OSError, ValueError):
                s, ok = served()
                held.append(s)
                return ok
            return False
        wait_until(newcomer_served, what="a newcomer to be served")
        for s in held:
            s.close()
        self.assert_still_serving()

    @unittest.skipUnless(os.geteuid() == 0, "needs root to run a client as another user")
    def test_another_user_is_refused_even_when_the_file_lets_it_in(self):
        # Open the way to the socket for everybody: the peer check must still hold.
        for folder in (self.server.dir, os.path.dirname(self.path)):
            os.chmod(folder, 0o711)
        os.chmod(self.path, 0o666)
        try:
            # Prints what the server answered: b'' when it closed without a word.
            client = ("import socket,sys\n"
                      "s = socket.socket(socket.AF_UNIX); s.settimeout(10); s.connect(sys.argv[1])\n"
                      "try:\n"
                      "    s.sendall(b'{\"op\":\"who\"}\\n'); print(repr(s.recv(65536)))\n"
                      "except (BrokenPipeError, ConnectionResetError):\n"
                      "    print(repr(b''))\n")
            result = subprocess.run([sys.executable, "-c", client, self.path], user=65534,
                                    capture_output=True, text=True, timeout=30)
        finally:
            os.chmod(self.path, 0o600)
            for folder in (self.server.dir, os.path.dirname(self.path)):
                os.chmod(folder, 0o700)
        self.assertEqual(result.stdout.strip(), "b''", result.stderr)
        wait_until(lambda: "refused a client of uid 65534" in self.server.stderr(), what="the log line")
        self.assert_still_serving()


if __name__ == "__main__":
    unittest.main()
