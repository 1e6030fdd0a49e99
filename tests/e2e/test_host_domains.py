"""Connection acceptance: the domain is chosen by the local address the client dialled
(falling back to Default), and that domain's address rules, walked in Sequence order,
decide whether the client is greeted or closed without a word."""

import contextlib
import unittest

import wharfside
from wharfside import Raw, RawFrom

ALL = (0, 255)


class Domains(wharfside.BackendTestCase):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        for server in cls.servers.values():
            harbour, _, _, _ = wharfside.add_domain(server, "Harbour", "127.0.0.2", "Ahoy\r\nMind the gap",
                                                    Message="Harbour guests only")
            server.add_user("skipper", "anchor", domain=harbour)
            # A domain whose built-in rows are missing, and one that only carries rules.
            wharfside.add_domain(server, "Bare", "127.0.0.6", anonymous=False)
            wharfside.add_domain(server, "Fenced", "127.0.0.5")

    def test_local_address_selects_the_domain(self):
        for backend, server in self.servers.items():
            with self.subTest(backend=backend):
                with Raw(server.port, host="127.0.0.2") as raw:
                    lines = raw.reply().splitlines()
                    self.assertRegex(lines[0], r"^220-Wharfside Version 2\.00,  .{24} ready on Harbour\.$")
                    self.assertEqual(lines[1:], ["220-Ahoy", "220 Mind the gap"])
                    raw.cmd("USER anonymous")
                    self.assertEqual(raw.cmd("PASS me@example.org"),
                                     "230-Harbour guests only\r\n"
                                     "230 Anonymous login ok.  Access restrictions apply.\r\n")
                with Raw(server.port, host="127.0.0.2") as raw:
                    raw.reply()
                    raw.cmd("USER skipper")
                    self.assertEqual(raw.cmd("PASS anchor"), "230 User 'skipper' logged in\r\n")

                # 127.0.0.1 and an address without a Home row are served by Default, whose
                # users do not include skipper.
                for host in ("127.0.0.1", "127.0.0.9"):
                    with Raw(server.port, host=host) as raw:
                        self.assertRegex(raw.reply(), r"^220 Wharfside Version 2\.00,  .{24} ready on Default\.\r\n\Z")
                        raw.cmd("USER skipper")
                        self.assertEqual(raw.cmd("PASS anchor"), "530 Incorrect login\r\n")
                        raw.cmd("USER anonymous")
                        self.assertEqual(raw.cmd("PASS me@example.org"),
                                         "230 Anonymous login ok.  Access restrictions apply.\r\n")

    def test_domain_without_anonymous_user_refuses_anonymous_login(self):
        for backend, server in self.servers.items():
            with self.subTest(backend=backend), Raw(server.port, host="127.0.0.6") as raw:
                self.assertIn("ready on Bare.", raw.reply())
                raw.cmd("USER anonymous")
                self.assertEqual(raw.cmd("PASS me@example.org"), "530 Anonymous logins not permitted\r\n")
                self.assertEqual(raw.cmd("PWD"), "530 Not Logged in.\r\n")

    def set_rules(self, server, rules):
        """rules: (sequence, allow, (lo, hi) for each of the four numbers)."""
        domain = server.domain("Fenced")
        server.sql(f"DELETE FROM {server.q('Block')} WHERE {server.q('Domain')}=?", domain)
        for sequence, allow, ranges in rules:
            bounds = {}
            for n, (lo, hi) in enumerate(ranges, start=1):
                bounds[f"IP{n}_Lo"], bounds[f"IP{n}_Hi"] = lo, hi
            server.insert("Block", Domain=domain, Sequence=sequence, Allow=allow, **bounds)

    def admitted(self, server, source):
        """True when a client from source is greeted by the Fenced domain; False when the
        connection closes without a single byte."""
        with contextlib.closing(RawFrom(server.port, source, host="127.0.0.5")) as raw:
            try:
                greeting = raw.reply()
            except (EOFError, ConnectionResetError):
                self.assertEqual(raw.buffer, b"", "a blocked client gets no reply at all")
                return False
            self.assertIn("ready on Fenced.", greeting)
            self.assertEqual(raw.cmd("NOOP"), "200 NOOP command successful.\r\n")
            return True

    def test_address_rules(self):
        loopback = ((127, 127), ALL, ALL, ALL)
        only_3 = ((127, 127), (0, 0), (0, 0), (3, 3))
        everyone = (ALL, ALL, ALL, ALL)
        cases = [
            ("no rules", [], {"127.0.0.3": True}),
            ("deny loopback, then allow all",
             [(1, False, loopback), (2, True, everyone)], {"127.0.0.3": False, "127.0.0.4": False}),
            ("the same rows added in the other order",
             [(2, True, everyone), (1, False, loopback)], {"127.0.0.3": False}),
            ("allow all first, then deny loopback",
             [(1, True, everyone), (2, False, loopback)], {"127.0.0.3": True, "127.0.0.4": True}),
            ("deny one address, then allow all",
             [(1, False, only_3), (2, True, everyone)], {"127.0.0.3": False, "127.0.0.4": True}),
            ("a deny rule whose last range runs backwards matches nothing",
             [(1, False, ((127, 127), ALL, ALL, (200, 1)))], {"127.0.0.3": True, "127.0.0.200": True}),
            ("every bound is inclusive",
             [(1, False, ((127, 127), (0, 0), (0, 1), (7, 9)))],
             {"127.0.0.6": True, "127.0.0.7": False, "127.0.1.9": False, "127.0.1.10": True,
              "127.0.2.8": True}),
            ("no matching rule admits",
             [(1, False, ((10, 10), ALL, ALL, ALL))], {"127.0.0.3": True}),
        ]
        for backend, server in self.servers.items():
            for name, rules, expected in cases:
                with self.subTest(backend=backend, rules=name):
                    self.set_rules(server, rules)
                    seen = {source: self.admitted(server, source) for source in expected}
                    self.assertEqual(seen, expected)
                    # Rules belong to their domain: Default still greets everybody.
                    with RawFrom(server.port, "127.0.0.3") as raw:
                        self.assertIn("ready on Default.", raw.reply())
            self.set_rules(server, [])


if __name__ == "__main__":
    unittest.main()
