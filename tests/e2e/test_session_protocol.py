"""The control connection end to end: the greeting with the domain's message of the day,
how received bytes become command lines (Telnet removal, the 255-character cap, carriage
return as the only line end), the dispatch table's matching rules, pending messages and
the reply to a database failure."""

import re
import socket
import subprocess
import time
import unittest

import wharfside
from wharfside import Raw

DATE = r"(?:Mon|Tue|Wed|Thu|Fri|Sat|Sun) (?:Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) " \
       r"\d\d \d\d:\d\d:\d\d \d{4}"
NOOP_OK = "200 NOOP command successful.\r\n"


def product_line(sep, domain):
    return re.compile(r"220" + sep + r"Wharfside Version 2\.00,  (" + DATE + r") ready on "
                      + re.escape(domain) + r"\.\r\n\Z")


class ControlConnection(wharfside.BackendTestCase):

    def set_motd(self, server, motd):
        server.sql(f"UPDATE {server.q('Home')} SET {server.q('MOTD')}=? WHERE {server.q('Name')}='Default'",
                   motd)

    def assert_date_is_now(self, text):
        self.assertEqual(len(text), 24)
        stamp = time.mktime(time.strptime(text, "%a %b %d %H:%M:%S %Y"))
        self.assertLess(abs(stamp - time.time()), 30, text)

    def test_greeting_is_product_line_then_motd_lines(self):
        cases = [
            ("", []),
            ("Welcome aboard\r\nBe nice", ["220-Welcome aboard\r\n", "220 Be nice\r\n"]),
            # Trailing line breaks and blanks go; an empty line in the middle stays.
            ("First\r\n\r\nLast\r\n  ", ["220-First\r\n", "220-\r\n", "220 Last\r\n"]),
            # A long message of the day is sent whole.
            ("\r\n".join(f"{n:02} " + "~" * 57 for n in range(30)),
             [f"220-{n:02} " + "~" * 57 + "\r\n" for n in range(29)] + ["220 29 " + "~" * 57 + "\r\n"]),
        ]
        for backend, server in self.servers.items():
            for motd, tail in cases:
                with self.subTest(backend=backend, motd=motd):
                    self.set_motd(server, motd)
                    with Raw(server.port) as raw:
                        lines = raw.reply().splitlines(keepends=True)
                    first = product_line("-" if tail else " ", "Default").match(lines[0])
                    self.assertTrue(first, lines[0])
                    self.assert_date_is_now(first.group(1))
                    self.assertEqual(lines[1:], tail)

    def test_greeting_as_ftplib_and_curl_see_it(self):
        for backend, server in self.servers.items():
            with self.subTest(backend=backend):
                self.set_motd(server, "Welcome aboard\r\nBe nice")
                with server.client() as f:
                    welcome = f.getwelcome().split("\n")
                self.assertRegex(welcome[0], r"^220-Wharfside Version 2\.00,  " + DATE + r" ready on Default\.$")
                self.assertEqual(welcome[1:], ["220-Welcome aboard", "220 Be nice"])

                out = subprocess.run(["curl", "-sS", "-v", "-I", f"ftp://127.0.0.1:{server.port}/",
                                      "--user", "anonymous:guest@example.org"],
                                     capture_output=True, text=True, timeout=30)
                self.assertEqual(out.returncode, 0, out.stderr)
                seen = [l[2:] for l in out.stderr.splitlines() if l.startswith("< 220")]
                self.assertRegex(seen[0], r"^220-Wharfside Version 2\.00,  " + DATE + r" ready on Default\.$")
                self.assertEqual(seen[1:], ["220-Welcome aboard", "220 Be nice"])
                self.assertIn("< 230 Anonymous login ok.  Access restrictions apply.", out.stderr)

    def test_bytes_become_lines(self):
        long_name = "a" * 250  # "USER " + 250 letters: exactly 255 characters
        cases = [
            (b"user x\r\n", "331 Password required for x.\r\n"),
            # A line feed alone neither ends the line nor stays in it.
            (b"USER a\nNOOP\r\n", "331 Password required for aNOOP.\r\n"),
            (b"\n\nNOOP\r\n", NOOP_OK),
            # Control characters vanish: CWD, a tab and pub arrive as CWDpub.
            (b"CWD\tpub\r\n", "500 'CWDpub': Unknown command\r\n"),
            (b"NO\x7fOP\r\n", NOOP_OK),
            (b"\r\n", "500 '': Unknown command\r\n"),
            # Telnet: IAC IP IAC DM in front of ABOR leaves just ABOR.
            (b"\xff\xf4\xff\xf2ABOR\r\n", "530 Not Logged in.\r\n"),
            (b"\xff\xfb\x01\xff\xfd\x03NOOP\r\n", NOOP_OK),       # WILL / DO with options
            (b"\xff\xfa\x18\x01ab\xff\xf0NOOP\r\n", NOOP_OK),     # sub-negotiation dropped whole
            (b"NO\xff\xffOP\r\n", NOOP_OK),                       # IAC IAC takes two bytes
            ("USER jörg\r\n".encode(), "331 Password required for jörg.\r\n"),  # UTF-8 accepted
            (f"USER {long_name}\r\n".encode(), f"331 Password required for {long_name}.\r\n"),
            (f"USER {long_name}b\r\n".encode(), "500 Buffer overflow\r\n"),
            (b"NOOP\r\n", NOOP_OK),  # the line after an overflow starts clean
            (b"X" * 600 + b"\r\n", "500 Buffer overflow\r\n"),
            (b"X" * 255 + b"\r\n", "500 '" + "X" * 255 + "': Unknown command\r\n"),
        ]
        for backend, server in self.servers.items():
            with self.subTest(backend=backend), Raw(server.port) as raw:
                raw.reply()
                for sent, expected in cases:
                    raw.send(sent)
                    self.assertEqual(raw.reply(), expected, sent)

    def test_telnet_command_split_across_reads_is_removed_whole(self):
        sequence = b"NO\xff\xfb\x01OP\r\n"
        for backend, server in self.servers.items():
            with self.subTest(backend=backend), Raw(server.port) as raw:
                raw.reply()
                for cut in range(1, len(sequence) - 1):
                    # The NOOP reply shows the first part has been read before the rest is sent.
                    raw.send(b"NOOP\r\n" + sequence[:cut])
                    self.assertEqual(raw.reply(), NOOP_OK)
                    raw.send(sequence[cut:])
                    self.assertEqual(raw.reply(), NOOP_OK, f"cut after {sequence[:cut]!r}")
                # The server reads at most 255 bytes at a time: put the sequence across
                # that boundary inside one send.
                for padding in range(250, 256):
                    raw.send(b"NOOP\r\n" * 41 + b"\n" * (padding - 246) + sequence)
                    replies = "".join(raw.reply() for _ in range(42))
                    self.assertEqual(replies, NOOP_OK * 42, f"sequence at byte {padding}")

    def test_command_table_matching(self):
        cases = [
            ("RETR", "500 'RETR': Unknown command"),   # needs an argument
            ("USER", "500 'USER': Unknown command"),
            ("TYPE", "500 'TYPE': Unknown command"),
            ("SIZE", "500 'SIZE': Unknown command"),
            ("STOU", "502 STOU not implemented."),     # bare word of an unimplemented command
            ("stou", "502 stou not implemented."),
            ("Acct", "502 Acct not implemented."),
            ("STOU x", "500 'STOU x': Unknown command"),  # takes no argument
            ("APPE name", "530 Not Logged in."),
            ("NOOP now", "500 'NOOP now': Unknown command"),
            ("FROB x", "500 'FROB x': Unknown command"),
            ("noop", NOOP_OK.strip()),
            ("stru f", "200 STRU 'f' ok."),
            ("XPWD", "530 Not Logged in."),
            ("XCUP", "530 Not Logged in."),
            ("CWD /", "530 Not Logged in."),
            ("SYST", "530 Not Logged in."),
        ]
        for backend, server in self.servers.items():
            with self.subTest(backend=backend), Raw(server.port) as raw:
                raw.reply()
                for line, expected in cases:
                    self.assertEqual(raw.cmd(line), expected + "\r\n", line)
                self.assertEqual(raw.cmd("quit"), "221 Goodbye.\r\n")
                self.assertTrue(raw.closed())

    def test_replies_reach_a_client_that_stopped_sending(self):
        # A scripted client sends its commands and closes its sending side at once; every
        # command that arrived before that close is still answered.
        for backend, server in self.servers.items():
            with self.subTest(backend=backend), Raw(server.port) as raw:
                raw.reply()
                raw.send("USER anonymous\r\nPASS a@b.example\r\nPWD\r\nSTAT\r\n")
                raw.sock.shutdown(socket.SHUT_WR)
                self.assertTrue(raw.closed())
                replies = raw.buffer.decode()
                self.assertTrue(replies.startswith(
                    "331 Guest login OK.  Send your complete e-mail address as password.\r\n"
                    "230 Anonymous login ok.  Access restrictions apply.\r\n"
                    '257 "/" is the current directory.\r\n211-Server Status:\r\n'), replies)
                self.assertTrue(replies.endswith("\r\n211 End of status.\r\n"), replies)

    def test_pending_message_follows_the_next_reply(self):
        for backend, server in self.servers.items():
            with self.subTest(backend=backend):
                domain = server.domain()
                group = server.insert("Groups", Name="heralds", Domain=domain)
                server.insert("Site List", Group_ID=group, Site_ID=10, Domain_ID=domain)
                server.add_user("herald", "trumpet", group=group)
                with Raw(server.port) as target, Raw(server.port) as sender:
                    target.reply(), sender.reply()
                    sender.cmd("USER herald")
                    self.assertTrue(sender.cmd("PASS trumpet").startswith("230"))
                    # The target's connection id is unknown: message every id that this
                    # server can have handed out so far, each text naming its id.
                    ids = range(1, 300)
                    sender.send("".join(f"SITE UMSG {i} hello {i}\r\n" for i in ids))
                    for _ in ids:
                        sender.reply()
                    reply = target.cmd("NOOP")
                    found = re.fullmatch(r"200-NOOP command successful\.\r\n200 hello (\d+)\r\n", reply)
                    self.assertTrue(found, reply)
                    self.assertEqual(target.cmd("NOOP"), NOOP_OK)  # delivered once

                    # Several status lines: the messages come after the last one only.
                    target_id = found.group(1)
                    sender.cmd(f"SITE UMSG {target_id} first")
                    sender.cmd(f"SITE UMSG {target_id} second")
                    lines = target.cmd("STAT").splitlines()
                    self.assertEqual(lines[0], "211-Server Status:")
                    self.assertEqual(lines[-3:], ["211-End of status.", "211-first", "211 second"])

    def test_database_error_answers_451_and_the_session_goes_on(self):
        for backend, server in self.servers.items():
            with self.subTest(backend=backend), Raw(server.port) as raw:
                server.add_user("dora", "explorer")
                raw.reply()
                raw.cmd("USER dora")
                users, away = server.q("Users"), server.q("Users away")
                server.sql(f"ALTER TABLE {users} RENAME TO {away}")
                try:
                    self.assertEqual(raw.cmd("PASS explorer"),
                                     "451 Requested action aborted: local error in processing.\r\n")
                finally:
                    server.sql(f"ALTER TABLE {away} RENAME TO {users}")
                self.assertEqual(raw.cmd("PASS explorer"), "230 User 'dora' logged in\r\n")


if __name__ == "__main__":
    unittest.main()
