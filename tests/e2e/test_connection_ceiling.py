"""Running short of descriptors or threads: the server refuses what it cannot serve with
421, keeps every session it took, and never ends."""

import contextlib
import ftplib
import os
import re
import shutil
import socket
import subprocess
import time
import unittest

from wharfside import BACKENDS, Server, wait_until

TOO_MANY = "421 Too many connections, try again later."
CANT_OPEN = "425 Can't open data connection."


def ceiling_of(server):
    found = re.search(r"at most (\d+) connections at once \(set by (.+)\)", server.stderr())
    assert found, server.stderr()
    return int(found.group(1)), found.group(2)


def open_all(server, count):
    """Opens count control connections one after another and keeps those greeted.
    Returns (greeted clients, refusals as (reply, closed afterwards))."""
    greeted, refused = [], []
    for _ in range(count):
        f = ftplib.FTP()
        try:
            f.connect("127.0.0.1", server.port, timeout=10)
            greeted.append(f)
        except ftplib.error_temp as e:
            f.sock.settimeout(5)
            try:
                closed = f.sock.recv(1) == b""
            except ConnectionResetError:
                closed = True
            refused.append((str(e), closed))
            f.close()
    return greeted, refused


def try_login(server, user, password):
    """A new session logged in, or None while the server refuses it."""
    f = ftplib.FTP()
    try:
        f.connect("127.0.0.1", server.port, timeout=10)
        f.login(user, password)
        return f
    except ftplib.error_temp:
        f.close()
        return None


def lowest_free_descriptor(pid):
    used = {int(n) for n in os.listdir(f"/proc/{pid}/fd")}
    return next(n for n in range(len(used) + 1) if n not in used)


def set_file_limit(pid, soft, hard):
    subprocess.run(["prlimit", f"--pid={pid}", f"--nofile={soft}:{hard}"], check=True)


@contextlib.contextmanager
def descriptors_left(server, hard, left):
    """The server may open `left` more descriptors (every lower number is taken)."""
    pid = server.process.pid
    set_file_limit(pid, lowest_free_descriptor(pid) + left, hard)
    try:
        yield
    finally:
        set_file_limit(pid, hard, hard)


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class DescriptorCeiling(unittest.TestCase):
    FILES = 256

    def test_past_the_ceiling_connections_are_refused_and_the_server_goes_on(self):
        for backend in BACKENDS:
            with self.subTest(backend), Server(backend, start=False) as server:
                server.start(launcher=["prlimit", f"--nofile={self.FILES}", "--"])
                server.add_user("alice", "secret", Max_Users=1000)
                ceiling, set_by = ceiling_of(server)
                self.assertEqual(set_by, f"the open file limit of {self.FILES}")
                self.assertTrue(20 < ceiling < self.FILES // 2, ceiling)

                greeted, refused = open_all(server, 400)
                try:
                    # The start-up's own probe may still hold a place for the first few;
                    # in the end the server holds exactly its ceiling.
                    self.assertEqual(len(greeted), ceiling)
                    self.assertEqual(refused, [(TOO_MANY, True)] * (400 - ceiling))
                    self.assertIsNone(server.process.poll())
                    for f in greeted:
                        f.login("alice", "secret")
                        self.assertEqual(f.nlst(), [])
                    for f in greeted[:3]:
                        f.quit()
                    del greeted[:3]
                    late = wait_until(lambda: try_login(server, "alice", "secret"),
                                      what="a login once sessions have closed")
                    greeted.append(late)
                    self.assertEqual(late.pwd(), "/")
                    self.run_out_of_descriptors(server, greeted[0])
                finally:
                    for f in greeted:
                        f.close()
                self.assertEqual(server.stop(), 0)

    def run_out_of_descriptors(self, server, session):
        """Descriptors run out while the server runs (the limit lowered from outside)."""
        pid = server.process.pid
        # A data connection cannot be opened: 425, and the session goes on.
        with descriptors_left(server, self.FILES, 0):
            with self.assertRaisesRegex(ftplib.error_temp, re.escape(CANT_OPEN)):
                session.sendcmd("PASV")
            self.assertTrue(session.voidcmd("NOOP").startswith("200"))
        self.assertEqual(session.nlst(), [])

        # The passive port's connection cannot be taken: the transfer fails with 425.
        host, port = ftplib.parse227(session.sendcmd("PASV"))
        with descriptors_left(server, self.FILES, 0):
            with socket.socket() as data:
                # Refused as it is made, or reset once the listener has given up.
                with contextlib.suppress(ConnectionResetError):
                    data.connect((host, port))
                with self.assertRaisesRegex(ftplib.error_temp, re.escape(CANT_OPEN)):
                    session.sendcmd("NLST")
        self.assertEqual(session.nlst(), [])

        # One descriptor left, for the connection but not for its thread: 421 at once.
        with descriptors_left(server, self.FILES, 1):
            greeted, refused = open_all(server, 1)
        self.assertEqual((greeted, refused), ([], [(TOO_MANY, True)]))
        self.assertIn("Refusing connections: out of file descriptors", server.stderr())

        # None left: accepting pauses, the client waits in the queue and is served once
        # descriptors are back. The pause must not spin.
        with descriptors_left(server, self.FILES, 0):
            waiting = socket.create_connection(("127.0.0.1", server.port), timeout=20)
            wait_until(lambda: "Cannot accept connections" in server.stderr(),
                       what="the server to pause accepting")
            before = cpu_seconds(pid)
            time.sleep(1)  # a window to measure spinning in, not a wait for an event
            self.assertLess(cpu_seconds(pid) - before, 0.5)
        with waiting:
            self.assertTrue(waiting.recv(100).startswith(b"220"))
        self.assertIsNone(server.process.poll())
        self.assertTrue(session.voidcmd("NOOP").startswith("200"))


class ThreadCeiling(unittest.TestCase):
    """RLIMIT_NPROC does not bind root, so the server runs as a user of no account of its
    own: a uid nobody else on the machine uses, whose threads are all the server's."""

    THREADS = 48

    def setUp(self):
        if os.geteuid() != 0:
            self.skipTest("needs root to run the server as another user")
        if not shutil.which("setpriv"):
            self.skipTest("setpriv is not installed")
        self.uid = 47000 + os.getpid() % 10000

    def unprivileged(self, server):
        """Hands the server's folder, database and driver list to the test's uid."""
        drivers = os.environ.get("ODBCSYSINI")
        if drivers:
            copy = os.path.join(server.dir, "odbcsys")
            shutil.copytree(drivers, copy)
            server.env["ODBCSYSINI"] = copy
        for root, dirs, files in os.walk(server.dir):
            for name in [root, *(os.path.join(root, n) for n in dirs + files)]:
                os.chown(name, self.uid, self.uid)
        return ["setpriv", f"--reuid={self.uid}", f"--regid={self.uid}", "--clear-groups",
                "prlimit", f"--nproc={self.THREADS}", "--"]

    def set_thread_limit(self, pid, soft):
        # As the server's own user: root here lacks CAP_SYS_RESOURCE for other users.
        subprocess.run(["setpriv", f"--reuid={self.uid}", f"--regid={self.uid}", "--clear-groups",
                        "prlimit", f"--pid={pid}", f"--nproc={soft}:{self.THREADS}"], check=True)

    def test_past_the_thread_limit_connections_are_refused(self):
        with Server("sqlite", start=False) as server:
            server.start(launcher=self.unprivileged(server))
            server.add_user("alice", "secret", Max_Users=1000)
            ceiling, set_by = ceiling_of(server)
            self.assertTrue(set_by.startswith("RLIMIT_NPROC"), set_by)
            self.assertTrue(0 < ceiling < self.THREADS, ceiling)
            greeted, refused = open_all(server, 100)
            try:
                self.assertEqual(len(greeted), ceiling)
                self.assertEqual(refused, [(TOO_MANY, True)] * (100 - ceiling))
                for f in greeted:
                    f.login("alice", "secret")
                    self.assertEqual(f.nlst(), [])
                # Below the ceiling, but the limit lowered from outside to the threads
                # there are: the thread cannot be started, and the connection is refused
                # the same way.
                pid = server.process.pid
                tasks = f"/proc/{pid}/task"
                before = len(os.listdir(tasks))
                greeted.pop().quit()
                wait_until(lambda: len(os.listdir(tasks)) < before,
                           what="the closed session's thread to end")
                self.set_thread_limit(pid, len(os.listdir(tasks)))

                def refused_for_the_thread():
                    # Refused for the ceiling until the ended thread has been collected.
                    self.assertEqual(open_all(server, 1), ([], [(TOO_MANY, True)]))
                    return "a session thread cannot be started" in server.stderr()

                wait_until(refused_for_the_thread, what="a refusal for the thread")
                self.set_thread_limit(pid, self.THREADS)
                late = wait_until(lambda: try_login(server, "alice", "secret"),
                                  what="a login with threads to spare")
                greeted.append(late)
                self.assertIsNone(server.process.poll())
                for f in greeted:
                    self.assertTrue(f.voidcmd("NOOP").startswith("200"))
            finally:
                for f in greeted:
                    f.close()
            self.assertEqual(server.stop(), 0)


if __name__ == "__main__":
    unittest.main()
