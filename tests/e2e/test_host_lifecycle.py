"""The server process as a whole: a second start with the same settings store leaves the
first one serving, SIGTERM ends every session in order before the process exits 0, a
headless start that can neither reach its database nor listen fails with status 1 (the
console start reports it and runs on), and hundreds of idle sessions are held and then
released without leaving a thread or a descriptor behind."""

import os
import socket
import subprocess
import time
import unittest

import wharfside
from wharfside import Raw, RawFrom, wait_until

LOG_LOGIN, LOG_LOGOUT = 3, 4
LOGGING = {"LogLOGIN": 1, "LogLOGOUT": 1}
SESSIONS = 200


def counts(pid):
    """(threads, open descriptors) of a process."""
    return len(os.listdir(f"/proc/{pid}/task")), len(os.listdir(f"/proc/{pid}/fd"))


def settled(read, quiet=0.5, timeout=30):
    """Waits until read() has returned the same value for quiet seconds; returns it."""
    state = {"value": read(), "since": time.monotonic()}

    def steady():
        value = read()
        if value != state["value"]:
            state["value"], state["since"] = value, time.monotonic()
            return False
        return time.monotonic() - state["since"] >= quiet
    wait_until(steady, timeout=timeout, interval=0.05, what="a steady reading")
    return state["value"]


def log_rows(server, action):
    """(UserID, IP) of every log row of one action kind."""
    return sorted(server.sql(f"SELECT {server.q('UserID')}, {server.q('IP')} FROM {server.q('Log')} "
                             f"WHERE {server.q('ActionID')}=?", action))


def anonymous_id(server):
    return server.sql(f"SELECT {server.q('ID')} FROM {server.q('Users')} WHERE {server.q('Login')}='anonymous'")[0][0]


def log_in_all(raws):
    """Anonymous logins on many connections at once: send everything, then read."""
    for raw in raws:
        raw.send("USER anonymous\r\nPASS crowd@example.org\r\n")
    for raw in raws:
        raw.reply()
        assert raw.reply().startswith("230 "), "anonymous login refused"


class Lifecycle(unittest.TestCase):

    def test_second_start_then_sigterm_with_two_clients(self):
        for backend in wharfside.BACKENDS:
            with self.subTest(backend=backend), wharfside.Server(backend, settings=LOGGING) as server, \
                    RawFrom(server.port, "127.0.0.3") as greeted, RawFrom(server.port, "127.0.0.4") as guest:
                greeted.reply(), guest.reply()
                guest.cmd("USER anonymous")
                guest.cmd("PASS guest@example.org")

                # A second start with the same settings store finds the first and ends.
                second = subprocess.run([wharfside.FTP_BINARY, "-s"], env=server.env,
                                        capture_output=True, text=True, timeout=30)
                self.assertEqual(second.returncode, 0, second.stderr)
                wait_until(lambda: "another start asked this server to show itself" in server.stderr(),
                           what="the first instance to hear of the second start")
                self.assertEqual(guest.cmd("NOOP"), "200 NOOP command successful.\r\n")
                with Raw(server.port) as late:
                    self.assertIn("ready on Default.", late.reply())

                self.assertEqual(server.stop(), 0)
                self.assertTrue(greeted.closed(timeout=1))
                self.assertTrue(guest.closed(timeout=1))
                with self.assertRaises(ConnectionRefusedError):
                    Raw(server.port).close()
                # Both sessions ended through their destructors: each wrote its logout row.
                logouts = log_rows(server, LOG_LOGOUT)
                self.assertIn((anonymous_id(server), "127.0.0.4"), logouts)
                self.assertIn((0, "127.0.0.3"), logouts)

                # The first start created the Default domain; starting again adds nothing.
                server._stderr.close()  # start() opens its own
                server.start()
                q = server.q
                self.assertEqual(server.sql(f"SELECT COUNT(*) FROM {q('Home')}"), [(1,)])
                domain = server.domain()
                for table, name in (("Groups", "Name"), ("Users", "Login")):
                    self.assertEqual(server.sql(f"SELECT COUNT(*) FROM {q(table)} WHERE {q('Domain')}=?", domain),
                                     [(1,)], table)
                self.assertEqual(server.sql(f"SELECT COUNT(*) FROM {q('Files')} WHERE {q('ID')}=?",
                                            server.anonymous_root()), [(1,)])

    def test_start_after_a_killed_instance(self):
        # Backend-neutral: what a killed instance leaves behind must not stop the next.
        def is_running():
            return subprocess.run([wharfside.FTP_BINARY, "--is-running"], env=server.env,
                                  capture_output=True, text=True, timeout=30).returncode == 0

        with wharfside.Server("sqlite") as server:
            self.assertTrue(is_running())
            server.process.kill()
            server.process.wait()
            self.assertFalse(is_running())
            server._stderr.close()
            server.start()
            second = subprocess.run([wharfside.FTP_BINARY, "-s"], env=server.env,
                                    capture_output=True, text=True, timeout=30)
            self.assertEqual(second.returncode, 0, second.stderr)
            self.assertIn("already running", second.stderr)
            with Raw(server.port) as raw:
                self.assertIn("ready on Default.", raw.reply())
            self.assertTrue(is_running())
            self.assertEqual(server.stop(), 0)
            self.assertFalse(is_running())

    def test_help_goes_to_stdout_and_usage_errors_to_stderr(self):
        for args, code in ((["--help"], 0), (["-h"], 0), (["-x"], 2), (["-s", "extra"], 2)):
            with self.subTest(args=args):
                run = subprocess.run([wharfside.FTP_BINARY, *args], capture_output=True, text=True, timeout=30)
                self.assertEqual(run.returncode, code)
                shown, silent = (run.stdout, run.stderr) if code == 0 else (run.stderr, run.stdout)
                self.assertTrue(shown.startswith("usage: ftp [-s]"), shown)
                self.assertIn("--hash-password", shown)
                self.assertEqual(silent, "")

    def test_start_names_its_port_and_says_why_it_runs_without_a_console(self):
        # The fixture's environment has no display.
        for headless, line in ((False, "ftp: no display to show the console on (DISPLAY and WAYLAND_DISPLAY "
                                       "are unset): serving headless on port {} (Ctrl-C stops it)\n"),
                               (True, "ftp: listening on port {}\n")):
            with self.subTest(headless=headless), wharfside.Server("sqlite", start=False) as server:
                server.start(headless=headless)
                self.assertIn(line.format(server.port), server.stderr())
                self.assertEqual(server.stop(), 0)

    def start_without_waiting(self, server, headless=True):
        server._stderr = open(server.stderr_path, "ab")
        server.process = subprocess.Popen([wharfside.FTP_BINARY, *(["-s"] if headless else [])], env=server.env,
                                          stdout=subprocess.DEVNULL, stderr=server._stderr)

    def headless_start_fails(self, server):
        """Runs ftp -s, which must end at once with status 1; returns its stderr."""
        failed = subprocess.run([wharfside.FTP_BINARY, "-s"], env=server.env, capture_output=True, text=True,
                                timeout=30)
        self.assertEqual(failed.returncode, 1, failed.stderr)
        self.assertNotIn("listening on port", failed.stderr)
        return failed.stderr

    def assert_next_start_serves(self, server):
        """The failed start left the settings store free: a start with the settings put
        right serves."""
        server.write_settings(server.base_settings())
        server.start()
        with Raw(server.port) as raw:
            self.assertIn("ready on Default.", raw.reply())
        self.assertEqual(server.stop(), 0)

    def test_headless_start_without_a_listener_fails(self):
        # Backend-neutral: the listener comes after the database, whichever it is.
        for value in ("70000", "abc", "0", "-21", ""):
            with self.subTest(port=value), wharfside.Server("sqlite", settings={"Port": value}, start=False) as server:
                self.assertEqual(self.headless_start_fails(server), f"ftp: Invalid Port setting: {value}\n")
                self.assert_next_start_serves(server)
        with wharfside.Server("sqlite", start=False) as server:
            with socket.socket() as blocker:
                blocker.bind(("0.0.0.0", server.port))
                blocker.listen()
                self.assertRegex(self.headless_start_fails(server),
                                 rf"^ftp: Failed to create socket for net port {server.port}\.  Error 98\n\Z")
            self.assert_next_start_serves(server)

    def test_headless_start_without_a_database_fails(self):
        for backend in wharfside.BACKENDS:
            with self.subTest(backend=backend), \
                    wharfside.Server(backend, settings={"Database": "WharfsideNoSuchSource"}, start=False) as server:
                self.assertTrue(self.headless_start_fails(server).startswith("ftp: Missing or invalid database\n"))
                self.assert_next_start_serves(server)

    def test_console_start_reports_a_taken_port_and_runs_on(self):
        # Backend-neutral: the database is never reached.
        with socket.socket() as blocker:
            blocker.bind(("0.0.0.0", 0))
            blocker.listen()
            port = blocker.getsockname()[1]
            with wharfside.Server("sqlite", settings={"Port": port}, start=False) as server:
                self.start_without_waiting(server, headless=False)
                wait_until(lambda: "net port" in server.stderr(), what="the listen failure message")
                self.assertRegex(server.stderr(), rf"Failed to create socket for net port {port}\.  Error 98\b")
                self.assertIsNone(server.process.poll())
                self.assertEqual(server.stop(), 0)

    def test_console_start_without_database_greets_and_answers_451(self):
        # Backend-neutral: the settings name a data source that does not exist.
        with wharfside.Server("sqlite", settings={"Database": "WharfsideNoSuchSource"}, start=False) as server:
            server.start(headless=False)
            with Raw(server.port) as raw:
                self.assertIn("Missing or invalid database", server.stderr())
                self.assertRegex(raw.reply(), r"^220 Wharfside Version 2\.00,  .{24} ready on \.\r\n\Z")
                self.assertEqual(raw.cmd("USER anonymous")[:4], "331 ")
                self.assertEqual(raw.cmd("PASS a@b.example"),
                                 "451 Requested action aborted: local error in processing.\r\n")
                self.assertEqual(raw.cmd("NOOP"), "200 NOOP command successful.\r\n")
            self.assertEqual(server.stop(), 0)

    def test_many_idle_sessions_are_held_and_released(self):
        for backend in wharfside.BACKENDS:
            with self.subTest(backend=backend), wharfside.Server(backend, settings=LOGGING) as server:
                pid = server.process.pid
                anonymous = anonymous_id(server)
                with server.client("anonymous", "warm@example.org") as f:
                    f.quit()
                baseline = settled(lambda: counts(pid))

                raws = []
                try:
                    for _ in range(SESSIONS):
                        raws.append(Raw(server.port, timeout=30))
                        raws[-1].reply()
                    log_in_all(raws)
                    threads, _ = counts(pid)
                    self.assertGreaterEqual(threads, baseline[0] + SESSIONS)  # a thread each
                    for raw in raws:
                        raw.send("NOOP\r\n")
                    for raw in raws:
                        self.assertEqual(raw.reply(), "200 NOOP command successful.\r\n")

                    # Half of the clients say QUIT, the other half just hang up.
                    for n, raw in enumerate(raws):
                        if n % 2 == 0:
                            self.assertEqual(raw.cmd("QUIT"), "221 Goodbye.\r\n")
                        else:
                            raw.close()
                    for raw in raws[::2]:
                        self.assertTrue(raw.closed())
                finally:
                    for raw in raws:
                        raw.close()
                wait_until(lambda: all(now <= then for now, then in zip(counts(pid), baseline)), timeout=30,
                           what=f"threads and descriptors back to {baseline}")
                self.assertEqual(log_rows(server, LOG_LOGOUT).count((anonymous, "127.0.0.1")), 1 + SESSIONS)

                # The same crowd again, this time ended by the server's stop.
                raws = []
                try:
                    for _ in range(SESSIONS):
                        raws.append(Raw(server.port, timeout=30))
                        raws[-1].reply()
                    log_in_all(raws)
                    started = time.monotonic()
                    self.assertEqual(server.stop(timeout=60), 0)
                    self.assertLess(time.monotonic() - started, 30)
                    for raw in raws:
                        self.assertTrue(raw.closed(timeout=1))
                finally:
                    for raw in raws:
                        raw.close()
                self.assertEqual(log_rows(server, LOG_LOGOUT).count((anonymous, "127.0.0.1")), 1 + 2 * SESSIONS)


if __name__ == "__main__":
    unittest.main()
