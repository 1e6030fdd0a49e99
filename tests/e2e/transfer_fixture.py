"""Shared pieces of the transfer tests: one server per backend and test class, users
with a writable host directory, and raw data connections for exact replies."""

import contextlib
import os
import re
import secrets
import socket
import unittest

import wharfside


class ServerPerClass(unittest.TestCase):
    """Starts one server for all tests of the class; subclasses pick the backend."""

    backend = "sqlite"

    @classmethod
    def setUpClass(cls):
        cls.server = wharfside.Server(cls.backend)

    @classmethod
    def tearDownClass(cls):
        cls.server.close()

    def user(self, password="pw", **extra):
        """A fresh user with a writable directory 'pub' that has a host directory.
        Returns (login, uid, root, pub id, pub host path, group)."""
        s = self.server
        login = "u" + secrets.token_hex(4)
        uid, root = s.add_user(login, password, **extra)
        group = s.system_group(s.domain())
        pub, host = s.add_directory(root, "pub", owner=uid, group=group, perms="rwxrwxr-x")
        return login, uid, root, pub, host, group

    def put_file(self, parent, host, name, data, owner, group, perms="rw-r--r--", **extra):
        with open(os.path.join(host, name), "wb") as f:
            f.write(data)
        return self.server.add_entry(parent, name, owner=owner, group=group, size=len(data),
                                     perms=perms, **extra)

    def raw(self, login, password="pw"):
        r = wharfside.Raw(self.server.port)
        self.addCleanup(r.close)
        self.assertTrue(r.reply().startswith("220"))
        self.assertTrue(r.cmd(f"USER {login}").startswith("331"))
        self.assertTrue(r.cmd(f"PASS {password}").startswith("230"))
        return r

    def client(self, login, password="pw"):
        f = self.server.client(login, password)
        self.addCleanup(lambda: f.close())
        return f

    def files_rows(self, parent, name):
        s = self.server
        return s.sql(f"SELECT {s.q('ID')}, {s.q('Size')} FROM {s.q('Files')} "
                     f"WHERE {s.q('Parent')}=? AND {s.q('Name')}=?", parent, name)

    def user_counters(self, uid):
        s = self.server
        return s.sql(f"SELECT {s.q('Downloads')}, {s.q('Uploads')} FROM {s.q('Users')} "
                     f"WHERE {s.q('ID')}=?", uid)[0]


def pasv(raw):
    """Sends PASV and returns the (host, port) of the 227 reply."""
    text = raw.cmd("PASV")
    m = re.search(r"227 Entering Passive mode \((\d+),(\d+),(\d+),(\d+),(\d+),(\d+)\)\r\n$", text)
    assert m, text
    n = [int(x) for x in m.groups()]
    return ".".join(map(str, n[:4])), n[4] * 256 + n[5]


def connect(address, source="127.0.0.1", timeout=10):
    s = socket.socket()
    try:
        s.settimeout(timeout)
        s.bind((source, 0))
        s.connect(address)
    except BaseException:
        s.close()
        raise
    return s


def read_all(sock):
    chunks = []
    while (b := sock.recv(65536)):
        chunks.append(b)
    sock.close()
    return b"".join(chunks)


@contextlib.contextmanager
def listener(host="127.0.0.1"):
    """A listening socket for active mode, with the PORT argument that names it."""
    s = socket.socket()
    s.bind((host, 0))
    s.listen(1)
    s.settimeout(10)
    port = s.getsockname()[1]
    try:
        yield s, f"{host.replace('.', ',')},{port >> 8},{port & 255}"
    finally:
        s.close()
