"""The command line at a real terminal (a pseudo-terminal): the password prompt turns
echo off while a password is typed, and however the prompt ends (Enter, Ctrl-C,
SIGTERM) the terminal is left as it was found."""

import fcntl
import os
import pty
import select
import signal
import subprocess
import termios
import time
import unittest

from wharfside import FTP_BINARY, Server, wait_until


class PasswordPrompt(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.server = Server(start=False)

    @classmethod
    def tearDownClass(cls):
        cls.server.close()

    def start(self, *args):
        """Runs the ftp command with a new pseudo-terminal as its controlling terminal,
        so that Ctrl-C typed there reaches it as the keyboard's would."""
        master, slave = pty.openpty()
        self.addCleanup(os.close, master)
        self.addCleanup(os.close, slave)

        def take_terminal():
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        process = subprocess.Popen([FTP_BINARY, *args], env=self.server.env, stdin=slave,
                                   stdout=slave, stderr=slave, start_new_session=True,
                                   preexec_fn=take_terminal)
        self.addCleanup(lambda: process.poll() is None and (process.kill(), process.wait()))
        return process, master, slave

    @staticmethod
    def read_until(master, text, timeout=20):
        seen = b""
        deadline = time.monotonic() + timeout
        while text.encode() not in seen:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([master], [], [], left)[0]:
                raise AssertionError(f"no {text!r} on the terminal; saw {seen!r}")
            seen += os.read(master, 4096)
        return seen

    @staticmethod
    def echo_off(slave):
        return not termios.tcgetattr(slave)[3] & termios.ECHO

    def test_an_interrupted_prompt_restores_the_terminal_and_cancels(self):
        ctrl_c = lambda process, master: os.write(master, b"\x03")
        sigterm = lambda process, master: process.send_signal(signal.SIGTERM)
        cases = [("Ctrl-C at the first prompt", "Password: ", ctrl_c, "carol"),
                 ("SIGTERM at the second prompt", "Retype password: ", sigterm, "dave")]
        for what, prompt, interrupt, login in cases:
            with self.subTest(what):
                process, master, slave = self.start("user", "add", login)
                before = termios.tcgetattr(slave)
                self.read_until(master, "Password: ")
                if prompt != "Password: ":
                    wait_until(lambda: self.echo_off(slave), what="echo off")
                    os.write(master, b"Secret\r")
                    self.read_until(master, prompt)
                wait_until(lambda: self.echo_off(slave), what="echo off")
                interrupt(process, master)
                self.assertEqual(process.wait(timeout=20), 1)
                self.assertEqual(termios.tcgetattr(slave), before)
                self.assertEqual(self.server.admin("user", "show", login).returncode, 1)

    def test_a_password_typed_twice_is_taken(self):
        process, master, slave = self.start("user", "add", "erin")
        before = termios.tcgetattr(slave)
        for prompt in ("Password: ", "Retype password: "):
            self.read_until(master, prompt)
            wait_until(lambda: self.echo_off(slave), what="echo off")
            os.write(master, b"Secret\r")
        self.read_until(master, "added user erin")
        self.assertEqual(process.wait(timeout=20), 0)
        self.assertEqual(termios.tcgetattr(slave), before)
        self.assertEqual(self.server.admin("user", "show", "erin").returncode, 0)


if __name__ == "__main__":
    unittest.main()
