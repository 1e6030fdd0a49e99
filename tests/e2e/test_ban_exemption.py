"""BanExemptAllowed: an address that an Allow rule of its domain admits keeps failing
logins without being banned (each wrong password is still answered late), while an
address no rule names is banned as ever; with the setting off both are banned."""

import time
import unittest

from wharfside import RawFrom, Server

ALLOWED, UNNAMED = "127.0.0.8", "127.0.0.9"


def allow_rule(server, last_octet):
    """An Allow rule of the Default domain for 127.0.0.<last_octet>."""
    server.insert("Block", Domain=server.domain(), Sequence=1, Allow=True,
                  IP1_Lo=127, IP1_Hi=127, IP2_Lo=0, IP2_Hi=0, IP3_Lo=0, IP3_Hi=0,
                  IP4_Lo=last_octet, IP4_Hi=last_octet)


class BanExemption(unittest.TestCase):
    def fail_twice(self, server, source):
        """Two wrong passwords; returns how long the second one's answer took."""
        with RawFrom(server.port, source, timeout=20) as raw:
            self.assertTrue(raw.reply().startswith("220"))
            for _ in range(2):
                raw.cmd("USER alice")
                sent = time.monotonic()
                self.assertEqual(raw.cmd("PASS wrong"), "530 Incorrect login\r\n")
            return time.monotonic() - sent

    def greeted(self, server, source):
        with RawFrom(server.port, source, timeout=10) as raw:
            return raw.reply().startswith("220")

    def test_an_allowed_address_is_never_banned_when_the_setting_is_on(self):
        for exempt, allowed_banned in ((1, False), (0, True)):
            with self.subTest(BanExemptAllowed=exempt), \
                    Server("sqlite", settings={"BanAfter": 2, "BanMinutes": 30,
                                               "BanExemptAllowed": exempt}) as server:
                server.add_user("alice", "secret")
                allow_rule(server, 8)
                for source, banned in ((ALLOWED, allowed_banned), (UNNAMED, True)):
                    # The delay grows for the exempt address as for any other.
                    self.assertGreater(self.fail_twice(server, source), 0.9, source)
                    self.assertEqual(self.greeted(server, source), not banned, source)
                bans = [row[0] for row in server.sql(f"SELECT {server.q('address')} "
                                                     f"FROM {server.q('bans')}")]
                self.assertEqual(ALLOWED in bans, allowed_banned)
                # A manual ban is the administrator's own choice: it holds all the same.
                if exempt:
                    self.assertEqual(server.admin("ban", "add", ALLOWED).returncode, 0)
                    self.assertIn(ALLOWED, server.admin("ban", "list").stdout)


if __name__ == "__main__":
    unittest.main()
