"""Hostile input, end to end on both backends: every command that takes a path fed
climbing, absolute, backslashed, empty, overlong, malformed and looping paths must
answer with one of its replies and never create, read, rename or delete a host file
outside the attached host directories; texts full of SQL metacharacters must be stored
and found exactly as given, and must never widen what a statement touches."""

import contextlib
import os
import re
import secrets
import socket
import unittest

import wharfside

PASSWORD = "pw"
SECRET = b"SECRET-" + secrets.token_hex(8).encode()

# Every reply code the path commands are documented to give; 451 (a local error) is
# missing on purpose: a healthy server must never fail that way on odd input.
PATH_REPLIES = {"150", "200", "211", "213", "226", "250", "257", "350", "425", "426", "450",
                "500", "501", "502", "503", "504", "550", "553"}


def hostile_paths(outside):
    return [
        b"../../../../../../../../etc/passwd", b"/../../../..", b"..\\..\\..\\..\\etc",
        b"pub/../../../..", b"//", b"\\\\host\\share\\x", b"", b"/", b"a//b//", b"./././.",
        b"...", b" .. ", b"%2e%2e%2f%2e%2e", b"a\x00b", b"..\x00/..", b"\x01\x02\x1b[2J",
        b"\xff\xfe\xfd", b"\xc0\xae\xc0\xae\xc0\xaf", b"\xed\xa0\x80/x", b"../" * 80,
        b"a/" * 200, outside.encode(), outside.encode() + b"/secret.txt",
        b"../../outside/secret.txt", b"..\\..\\outside\\secret.txt", b"self", b"self/self/x",
        b"ping/pong/ping/pong/x", b"up/pub/up/pub/in.txt", b"~", b"*", b"?", b"in.txt/..",
        b"in.txt/../../../outside",
    ]


def code(reply):
    return reply.splitlines()[-1][:3]


def snapshot(top, skip):
    """Every path below top except the skipped ones, with what would show a change."""
    seen = {}
    for folder, dirs, files in os.walk(top):
        dirs[:] = [d for d in dirs if os.path.join(folder, d) not in skip]
        for name in dirs + files:
            path = os.path.join(folder, name)
            if path in skip:
                continue
            st = os.lstat(path)
            seen[path] = (st.st_mode, st.st_size, st.st_mtime_ns, st.st_ino)
    return seen


class Session(wharfside.Raw):
    def __init__(self, server, login=None, password=PASSWORD):
        super().__init__(server.port)
        assert self.reply().startswith("220")
        if login:
            assert self.cmd(f"USER {login}").startswith("331")
            reply = self.cmd(f"PASS {password}")
            assert reply.startswith("230"), reply

    def bcmd(self, verb, argument):
        self.send(verb + b" " + argument + b"\r\n")
        return self.reply()

    def transfer(self, verb, argument, upload=None):
        """PASV, then the command; returns (replies, bytes received)."""
        pasv = self.cmd("PASV")
        if not pasv.startswith("227"):
            return [pasv], b""
        numbers = [int(n) for n in re.search(r"(\d+),(\d+),(\d+),(\d+),(\d+),(\d+)", pasv).groups()]
        data = socket.create_connection(("127.0.0.1", numbers[4] * 256 + numbers[5]), timeout=10)
        received = b""
        with contextlib.closing(data):
            first = self.bcmd(verb, argument)
            replies = [first]
            if first.startswith("150") or first.startswith("125"):
                if upload is not None:
                    data.sendall(upload)
                    data.shutdown(socket.SHUT_WR)
                while chunk := data.recv(65536):
                    received += chunk
                replies.append(self.reply())
        return replies, received


class HostilePaths(wharfside.BackendTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.layouts = {}
        for backend, s in cls.servers.items():
            uid, root = s.add_user("hostile", PASSWORD, Start_Directory="/pub")
            group = s.system_group(s.domain())
            pub, host = s.add_directory(root, "pub", owner=uid, group=group)
            with open(os.path.join(host, "in.txt"), "wb") as f:
                f.write(b"inside")
            s.add_entry(pub, "in.txt", owner=uid, group=group, size=6)
            # Links that lead in circles: to themselves, to each other, back up the tree.
            me = s.add_entry(pub, "self", owner=uid, group=group, link=root)
            ping = s.add_entry(pub, "ping", owner=uid, group=group, link=root)
            pong = s.add_entry(pub, "pong", owner=uid, group=group, link=ping)
            for row, target in ((me, me), (ping, pong)):
                s.sql(f"UPDATE {s.q('Files')} SET {s.q('Link')}=? WHERE {s.q('ID')}=?", target, row)
            s.add_entry(pub, "up", owner=uid, group=group, link=root)
            outside = os.path.join(s.dir, "outside")
            os.makedirs(os.path.join(outside, "d"))
            for name in ("secret.txt", os.path.join("d", "secret.txt")):
                with open(os.path.join(outside, name), "wb") as f:
                    f.write(SECRET)
            cls.layouts[backend] = (host, outside)

    def test_no_path_reaches_outside_the_host_directories(self):
        for backend, s in self.servers.items():
            host, outside = self.layouts[backend]
            skip = {host, os.path.join(s.dir, "config"), os.path.join(s.dir, "run"), s.stderr_path,
                    *(os.path.join(s.dir, "wharfside.db" + end) for end in ("", "-wal", "-shm", "-journal"))}
            before = snapshot(s.dir, skip)
            with Session(s, "hostile") as c:
                for path in hostile_paths(outside):
                    for verb in (b"CWD", b"XCWD", b"MKD", b"XMKD", b"RMD", b"XRMD", b"DELE",
                                 b"STAT", b"SITE CHMOD 777", b"SITE CHGRP system",
                                 b"SITE CHOWN hostile", b"RNFR"):
                        with self.subTest(backend=backend, verb=verb, path=path):
                            reply = c.bcmd(verb, path)
                            self.assertIn(code(reply), PATH_REPLIES, reply)
                            self.assertNotIn(SECRET.decode(), reply)
                            if verb == b"RNFR" and reply.startswith("350"):
                                self.assertIn(code(c.bcmd(b"RNTO", path + b"2")), PATH_REPLIES)
                            c.cmd("CWD /pub")
                    for verb, upload in ((b"RETR", None), (b"LIST", None), (b"NLST", None),
                                         (b"STOR", b"HOSTILE")):
                        with self.subTest(backend=backend, verb=verb, path=path):
                            replies, received = c.transfer(verb, path, upload)
                            for reply in replies:
                                self.assertIn(code(reply), PATH_REPLIES, reply)
                            self.assertNotIn(SECRET, received)
                    # In the same order RNFR/RNTO pairs with a good name on either side.
                    if c.cmd("RNFR in.txt").startswith("350"):
                        self.assertIn(code(c.bcmd(b"RNTO", path)), PATH_REPLIES)
                        c.bcmd(b"RNFR", path)
                        c.cmd("RNTO in.txt")
                self.assertEqual(c.cmd("NOOP")[:3], "200")
            self.assertEqual(snapshot(s.dir, skip), before, backend)
            with open(os.path.join(outside, "secret.txt"), "rb") as f:
                self.assertEqual(f.read(), SECRET)


METACHARACTERS = ["'", '"', ";", "--", "/*", "*/", "\\", "%", "_", "' OR '1'='1",
                  "x'; DELETE FROM files; --", "a%b_c\\d\"e", "%'--", "_%_"]


class SqlMetacharacters(wharfside.BackendTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.pubs = {}
        for backend, s in cls.servers.items():
            uid, root = s.add_user("meta", PASSWORD, Start_Directory="/pub", RenameOwnFiles=True)
            group = s.system_group(s.domain())
            cls.pubs[backend] = s.add_directory(root, "pub", owner=uid, group=group)[0]
            # A second user whose password is all metacharacters.
            s.add_user("quoter", "p'\";--/*%_\\", Max_Users=5)

    def rows(self, s):
        """Every Files, Users and Groups row: what no refused statement may change."""
        out = []
        for table in ("Files", "Users", "Groups", "Home"):
            out += sorted(tuple(map(str, r)) for r in s.sql(f"SELECT * FROM {s.q(table)}"))
        return out

    def names_in(self, s, parent):
        return sorted(r[0] for r in s.sql(f"SELECT {s.q('Name')} FROM {s.q('Files')} "
                                          f"WHERE {s.q('Parent')}=?", parent))

    def test_names_are_stored_and_found_exactly_and_wildcards_match_nothing(self):
        for backend, s in self.servers.items():
            pub = self.pubs[backend]
            with Session(s, "meta") as c:
                for i, text in enumerate(METACHARACTERS):
                    with self.subTest(backend=backend, text=text):
                        name = f"m{i}{text}"
                        valid = not any(ch in name for ch in '\\"*')
                        before = self.names_in(s, pub)
                        reply = c.cmd(f"MKD {name}")
                        if not valid:
                            self.assertEqual(code(reply), "553", reply)
                            self.assertEqual(self.names_in(s, pub), before)
                            continue
                        self.assertEqual(code(reply), "250", reply)
                        self.assertEqual(self.names_in(s, pub), sorted(before + [name]))
                        replies, _ = c.transfer(b"STOR", f"f{i}{text}".encode(), b"data")
                        self.assertEqual(code(replies[-1]), "226", replies)
                        self.assertEqual(code(c.cmd(f"RNFR f{i}{text}")), "350")
                        reply = c.cmd(f"RNTO g{i}{text}")
                        self.assertEqual(code(reply), "250", reply)
                        self.assertEqual(self.names_in(s, pub), sorted(before + [name, f"g{i}{text}"]))
                        self.assertEqual(code(c.cmd(f"CWD {name}")), "250")
                        self.assertEqual(code(c.cmd("CWD /pub")), "250")
                # Wildcards and quotes as whole names find nothing and touch nothing.
                unchanged = self.rows(s)
                for text in METACHARACTERS:
                    with self.subTest(backend=backend, wildcard=text):
                        for verb in ("DELE", "RMD", "CWD", "RNFR", "SITE CHMOD 000",
                                     "SITE CHOWN meta", "SITE CHGRP system"):
                            reply = c.cmd(f"{verb} {text}")
                            allowed = {"500", "550", "553"}
                            if text == "\\":  # a separator: it names the root itself
                                allowed |= {"250", "350"}
                            self.assertIn(code(reply), allowed, f"{verb}: {reply}")
                        c.cmd("CWD /pub")
                        for verb in ("SITE CHOWN", "SITE CHGRP"):
                            reply = c.cmd(f"{verb} {text} g0'")
                            self.assertIn(code(reply), {"500", "550"}, f"{verb}: {reply}")
                self.assertEqual(self.rows(s), unchanged)

    def test_logins_and_passwords_compare_exactly(self):
        for backend, s in self.servers.items():
            unchanged = self.rows(s)
            for login, password in [("%", PASSWORD), ("_", PASSWORD), ("meta%", PASSWORD),
                                    ("me_a", PASSWORD), ("meta' --", PASSWORD),
                                    ("meta", "%"), ("meta", "' OR '1'='1"), ("meta", "p_"),
                                    ("quoter", "p%"), ("quoter", "p'\";--/*%_")]:
                with self.subTest(backend=backend, login=login, password=password):
                    with Session(s) as c:
                        c.cmd(f"USER {login}")
                        self.assertEqual(code(c.cmd(f"PASS {password}")), "530")
            self.assertEqual(self.rows(s), unchanged)
            with Session(s, "quoter", "p'\";--/*%_\\"):
                pass

    def test_administrator_texts_are_stored_as_given(self):
        for backend, s in self.servers.items():
            for i, text in enumerate(METACHARACTERS):
                with self.subTest(backend=backend, text=text):
                    login = f"adm{i}"
                    done = s.admin("user", "add", login, "--no-password", "--name", text,
                                   "--notes", text * 3, "--yes")
                    self.assertEqual(done.returncode, 0, done.stderr)
                    row = s.sql(f"SELECT {s.q('Name')}, {s.q('Notes')} FROM {s.q('Users')} "
                                f"WHERE {s.q('Login')}=?", login)
                    self.assertEqual(row, [(text, text * 3)])
                    done = s.admin("entry", "set", f"meta:/pub", "--title", text, "--description", text)
                    self.assertEqual(done.returncode, 0, done.stderr)
                    row = s.sql(f"SELECT {s.q('Title')}, {s.q('Description')} FROM {s.q('Files')} "
                                f"WHERE {s.q('ID')}=?", self.pubs[backend])
                    self.assertEqual(row, [(text, text)])


if __name__ == "__main__":
    unittest.main()
