"""Helpers for the monitoring tests: the connection table through `ftp who`, and
`ftp console` / `ftp spy` run as followers whose output is collected as it comes."""

import json
import subprocess
import threading

from wharfside import FTP_BINARY, Raw, wait_until


def who(server):
    """The running server's connection table, newest first."""
    result = server.admin("who", "--json")
    assert result.returncode == 0, result.stderr
    return json.loads(result.stdout)


def connected(server):
    """A new control connection past its greeting, with its connection id: the server
    lists a connection before it greets it, so it is the newest row by then."""
    raw = Raw(server.port)
    raw.reply()
    return raw, who(server)[0]["id"]


class Follower:
    """`ftp console` or `ftp spy ID` running against a server, its standard output and
    standard error collected line by line as they come."""

    def __init__(self, server, *args):
        self.process = subprocess.Popen([FTP_BINARY, *args], env=server.env,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True)
        self._lock = threading.Lock()
        self._out, self._err = [], []
        self._readers = [threading.Thread(target=self._read, args=(stream, lines), daemon=True)
                         for stream, lines in ((self.process.stdout, self._out),
                                               (self.process.stderr, self._err))]
        for reader in self._readers:
            reader.start()

    def _read(self, stream, lines):
        for line in stream:
            with self._lock:
                lines.append(line.rstrip("\n"))

    def output(self):
        with self._lock:
            return list(self._out)

    def errors(self):
        """The follower's notes on standard error, without the program's "ftp: " prefix."""
        with self._lock:
            return [line.removeprefix("ftp: ") for line in self._err]

    def wait_for(self, line, timeout=10):
        """Waits until `line` has been printed; returns everything printed so far."""
        wait_until(lambda: line in self.output(), timeout=timeout, what=repr(line))
        return self.output()

    def wait_attached(self, timeout=10):
        """Waits for the note that the follower's request was granted: from then on the
        server sends it everything."""
        wait_until(lambda: any(line.startswith(("Watching", "Following")) for line in self.errors())
                   or self.process.poll() is not None, timeout=timeout, what="the follower")
        assert self.process.poll() is None, self.errors()

    def finish(self, timeout=10):
        """Waits for the follower to end by itself; returns its exit status."""
        self.process.wait(timeout)
        for reader in self._readers:
            reader.join(timeout)
        return self.process.returncode

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(10)
        for reader in self._readers:
            reader.join(10)
        self.process.stdout.close()
        self.process.stderr.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()
