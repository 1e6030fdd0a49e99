"""Which Qt libraries each kind of start maps: the headless server and the command line
never load Qt Widgets or Qt Gui (nor the console library that brings them); a windowed
start loads the console library from beside the program and serves as before."""

import os
import pty
import select
import subprocess
import unittest

import wharfside
from wharfside import Raw, wait_until

WINDOW_LIBRARIES = ("libQt6Widgets", "libQt6Gui", "libwharfside_console")


def mapped_libraries(pid):
    """The file names of the shared objects a running process has mapped."""
    with open(f"/proc/{pid}/maps") as f:
        return {os.path.basename(line.split()[-1]) for line in f if ".so" in line}


def window_libraries(names):
    """Which of WINDOW_LIBRARIES are among the file names (versions left off)."""
    return sorted(lib for lib in WINDOW_LIBRARIES if any(n.startswith(lib + ".so") for n in names))


class PtyCommand:
    """An administration command on a terminal of its own, so that it asks and waits."""

    def __init__(self, server, *args):
        self.master, slave = pty.openpty()
        self.process = subprocess.Popen([wharfside.FTP_BINARY, *args], env=server.env, stdin=slave,
                                        stdout=slave, stderr=slave, close_fds=True)
        os.close(slave)
        self.output = b""

    def read_until(self, text, timeout=20):
        def seen():
            ready, _, _ = select.select([self.master], [], [], 0.1)
            if ready:
                try:
                    self.output += os.read(self.master, 4096)
                except OSError:  # the command has ended and closed the terminal
                    pass
            return text in self.output
        wait_until(seen, timeout=timeout, interval=0, what=f"{text!r} on the terminal")

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        os.close(self.master)


class HostLibraries(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.server = wharfside.Server("sqlite")

    @classmethod
    def tearDownClass(cls):
        cls.server.close()

    def test_headless_server_maps_no_window_library(self):
        names = mapped_libraries(self.server.process.pid)
        self.assertTrue(any(n.startswith("libQt6Core") for n in names), names)
        self.assertEqual(window_libraries(names), [])

    def test_command_waiting_at_a_question_maps_no_window_library(self):
        added = self.server.admin("user", "add", "carol", "--password-stdin", input="Secret\n")
        self.assertEqual(added.returncode, 0, added.stderr)
        command = PtyCommand(self.server, "user", "delete", "carol")
        try:
            command.read_until(b"Are you sure you want to do this?\r\n[Y/n] ")
            names = mapped_libraries(command.process.pid)
            self.assertTrue(any(n.startswith("libturnstile") for n in names), names)
            self.assertEqual(window_libraries(names), [])
            os.write(command.master, b"n\n")
            command.process.wait(timeout=20)
        finally:
            command.close()
        # Declined: the user is still there.
        self.assertIn("carol", self.server.admin("user", "list").stdout)

    def test_user_list_loads_no_window_library(self):
        # The dynamic loader names every object it loads, dlopen()ed ones included.
        env = dict(self.server.env, LD_DEBUG="files")
        run = subprocess.run([wharfside.FTP_BINARY, "user", "list"], env=env, capture_output=True,
                             text=True, timeout=60)
        self.assertEqual(run.returncode, 0, run.stderr[-2000:])
        self.assertIn("anonymous", run.stdout)
        loaded = {os.path.basename(line.split("file=")[1].split()[0])
                  for line in run.stderr.splitlines() if "file=" in line}
        self.assertTrue(any(n.startswith("libQt6Core") for n in loaded), loaded)
        self.assertEqual(window_libraries(loaded), [])


class WindowedStart(unittest.TestCase):

    def test_windowed_start_loads_the_console_library_and_serves(self):
        with wharfside.Server("sqlite", start=False) as server:
            server.env["QT_QPA_PLATFORM"] = "offscreen"
            server.env["QT_NO_GLIB"] = "1"
            server.start(headless=False)
            names = mapped_libraries(server.process.pid)
            self.assertEqual(window_libraries(names), sorted(WINDOW_LIBRARIES))
            with Raw(server.port) as raw:
                self.assertIn("ready on Default.", raw.reply())
            # SIGTERM ends the sessions, closes the window and so ends the program.
            self.assertEqual(server.stop(), 0)
            self.assertNotIn("cannot be shown", server.stderr())


if __name__ == "__main__":
    unittest.main()
