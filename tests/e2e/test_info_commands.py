"""The informational and mode commands end to end: STAT (status and path forms), HELP,
SYST, NOOP, ALLO, and the MODE, STRU and TYPE tables as STAT reports them."""

import re
import subprocess
import unittest

import wharfside
from wharfside import Raw, RawFrom

MAIL = "harbourmaster@wharf.example"
DATE = r"(?:Mon|Tue|Wed|Thu|Fri|Sat|Sun) (?:Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) " \
       r"\d\d \d\d:\d\d:\d\d \d{4}"


def status(connected, user, type_="ASCII", structure="File", mode="Stream"):
    """The STAT reply as a pattern (the time varies)."""
    lines = [re.escape("211-Server Status:"),
             re.escape("   (Wharfside Version 2.00, ") + DATE + re.escape(")"),
             re.escape("   Connected to " + connected),
             re.escape("   USER: " + user),
             re.escape(f"   TYPE: {type_}, FORM: Non-Print;    STRUcture: {structure};    MODE: {mode}"),
             re.escape("   No data connection."),
             re.escape("211 End of status.")]
    return "^" + "".join(l + "\r\n" for l in lines) + r"\Z"


class Informational(wharfside.BackendTestCase):
    settings = {"Mail": MAIL}

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        for server in cls.servers.values():
            uid, root = server.add_user("joe", "sesame")
            system = server.system_group(server.domain())
            docs = server.add_entry(root, "docs", directory=True, owner=uid)
            server.add_entry(docs, "a.txt", owner=uid, group=system, size=123, perms="rw-r-----")
            server.add_entry(root, "empty", directory=True, owner=uid)
            server.add_entry(root, "shortcut", link=docs, owner=uid)
            vault = server.add_entry(root, "vault", directory=True, owner=0, perms="---------")
            server.add_entry(vault, "secret.txt", owner=0)
            server.add_entry(root, "vaultlink", link=vault, owner=uid)

    def login(self, raw, user="joe", password="sesame"):
        raw.cmd("USER " + user)
        self.assertTrue(raw.cmd("PASS " + password).startswith("230 "))

    def test_stat_reports_the_session(self):
        for backend, server in self.servers.items():
            with self.subTest(backend=backend):
                with Raw(server.port) as raw:
                    raw.reply()
                    self.assertRegex(raw.cmd("STAT"), status(" (127.0.0.1)", "Waiting for login"))
                    self.login(raw)
                    self.assertRegex(raw.cmd("STAT"), status(" (127.0.0.1)", "'joe'"))
                with RawFrom(server.port, "127.0.0.3") as raw:
                    raw.reply()
                    self.login(raw, "anonymous", "guest@example.org")
                    self.assertRegex(raw.cmd("STAT"), status(" (127.0.0.3)", "'Anonymous'"))

    def test_mode_stru_type(self):
        cases = [
            ("MODE b", "200 MODE 'b' ok."), ("MODE C", "200 MODE 'C' ok."), ("MODE s", "200 MODE 's' ok."),
            ("MODE B", "200 MODE 'B' ok."),
            ("MODE x", "500 'MODE x': Unknown command"), ("MODE SB", "500 'MODE SB': Unknown command"),
            ("STRU f", "200 STRU 'f' ok."), ("STRU r", "504 Unimplemented Structure type."),
            ("STRU P", "504 Unimplemented Structure type."), ("STRU x", "500 'STRU x': Unknown command"),
            ("TYPE a", "200 TYPE set to 'A'."), ("TYPE A N", "200 TYPE set to 'A'."),
            ("TYPE l 8", "200 TYPE set to 'L'."), ("TYPE L", "200 TYPE set to 'L'."),
            ("TYPE A T", "504 Type form must be 'N'"), ("TYPE a c", "504 Type form must be 'N'"),
            ("TYPE E N", "504 Type EBCDIC not implemented."), ("TYPE e c", "504 Type EBCDIC not implemented."),
            ("TYPE E", "500 'TYPE E': Unknown command"), ("TYPE A X", "500 'TYPE A X': Unknown command"),
            ("TYPE X", "500 'TYPE X': Unknown command"), ("TYPE I ", "500 'TYPE I ': Unknown command"),
            ("TYPE i", "200 TYPE set to 'I'."),
            # Refusals leave the settings alone: STAT below still shows Image and Block.
            ("TYPE L 7", "504 Byte size for 'L' must be 8."),
        ]
        for backend, server in self.servers.items():
            with self.subTest(backend=backend), Raw(server.port) as raw:
                raw.reply()
                for line, expected in cases:  # no login needed
                    self.assertEqual(raw.cmd(line), expected + "\r\n", line)
                self.assertRegex(raw.cmd("STAT"), status(" (127.0.0.1)", "Waiting for login",
                                                         type_="Image", mode="Block"))

    def test_syst_noop_allo(self):
        for backend, server in self.servers.items():
            with self.subTest(backend=backend), Raw(server.port) as raw:
                raw.reply()
                for line, expected in [("NOOP", "200 NOOP command successful."),
                                       ("SYST", "530 Not Logged in."),
                                       ("ALLO 1024", "530 Not Logged in.")]:
                    self.assertEqual(raw.cmd(line), expected + "\r\n", line)
                self.login(raw)
                for line, expected in [("SYST", "215 UNIX Type: L8"),
                                       ("ALLO 1024", "200 ALLO command ignored"),
                                       ("ALLO ", "200 ALLO command ignored"),
                                       ("ALLO", "500 'ALLO': Unknown command")]:
                    self.assertEqual(raw.cmd(line), expected + "\r\n", line)
                out = subprocess.run(["curl", "-sS", "-v", "-I", f"ftp://127.0.0.1:{server.port}/",
                                      "--user", "joe:sesame", "-Q", "SYST", "-Q", "NOOP"],
                                     capture_output=True, text=True, timeout=30)
                self.assertEqual(out.returncode, 0, out.stderr)
                self.assertIn("< 215 UNIX Type: L8\n", out.stderr)
                self.assertIn("< 200 NOOP command successful.\n", out.stderr)

    def test_stat_path(self):
        cases = [
            # (argument, lines between the header and the end; None = any listing line)
            ("docs/a.txt", [re.compile(r"-rw-r-----   1 +joe +system +123 .* a\.txt\r\n\Z")]),
            ("/docs", [re.compile(r"-rw-r----- .* a\.txt\r\n\Z")]),
            # A link inside a path leads into its target, as CWD through it would.
            ("shortcut/a.txt", [re.compile(r"-rw-r----- .* a\.txt\r\n\Z")]),
            # A link itself lists what LIST lists: its target's entries, when readable.
            ("shortcut", [re.compile(r"-rw-r----- .* a\.txt\r\n\Z")]),
            ("/shortcut", [re.compile(r"-rw-r----- .* a\.txt\r\n\Z")]),
            ("vaultlink", []),
            ("empty", []),
            ("nope", ["nope: No such file or directory\n"]),
            ("docs//a.txt", ["docs//a.txt: No such file or directory\n"]),
        ]
        for backend, server in self.servers.items():
            with self.subTest(backend=backend), Raw(server.port) as raw:
                raw.reply()
                self.assertEqual(raw.cmd("STAT docs"), "530 Not Logged in.\r\n")
                self.login(raw)
                for argument, body in cases:
                    lines = raw.cmd("STAT " + argument).splitlines(keepends=True)
                    # The framing lines end in a line feed alone.
                    self.assertEqual(lines[0], f"211-status of {argument}:\n", argument)
                    self.assertEqual(lines[-1], "211 End of Status\n", argument)
                    self.assertEqual(len(lines) - 2, len(body), lines)
                    for line, expected in zip(lines[1:-1], body):
                        if isinstance(expected, str):
                            self.assertEqual(line, expected)
                        else:
                            self.assertRegex(line, expected)
                # In a directory's status, a link shows as l.
                root = raw.cmd("STAT /").splitlines()
                self.assertEqual(sorted(l[0] + l.rsplit(" ", 1)[1] for l in root[1:-1]),
                                 ["ddocs", "dempty", "dvault", "lshortcut", "lvaultlink"])

    def test_help(self):
        general = ("214-The following commands are recognized (* unimplemented).\r\n"
                   "   ABOR    ACCT*   ALLO    APPE    AUTH    CCC     CDUP    CWD  \r\n"
                   "   DELE    EPRT    EPSV    FEAT    HELP    LIST    MAIL*   MDTM \r\n"
                   "   MKD     MLFL*   MLSD    MLST    MODE    MRCP*   MRSQ*   MSAM*\r\n"
                   "   MSND*   MSOM*   NLST    NOOP    OPTS    PASS    PASV    PBSZ \r\n"
                   "   PORT    PROT    PWD     QUIT    REIN*   REST*   RETR    RMD  \r\n"
                   "   RNFR    RNTO    SIZE    SITE    STAT    STOU*   SMNT*   STOR \r\n"
                   "   STRU    SYST    TYPE    USER    XCUP    XCWD    XMKD    XPWD \r\n"
                   "   XRMD \r\n"
                   f"214 Direct bug reports and comments to {MAIL}.\r\n")
        site = ("214-The following SITE commands are recognized (* unimplemented).\r\n"
                "   ALLOW   ANON    CHGRP   CHMOD   CHOWN   DENY\r\n"
                "   HELP    IDLE    KICK    MSG     UMSG    WHO \r\n"
                f"214 bug reports and comments to {MAIL}.\r\n")
        cases = [
            ("HELP", general),
            ("HELP site", site),
            ("HELP SITE", site),
            ("HELP stor", "214 Syntax: STOR <sp> file-name   (file to upload)\r\n"),
            ("HELP Cwd", "214 Syntax: CWD [ <sp> directory-name ]  (change working directory)\r\n"),
            ("HELP site idle", "214 Syntax: SITE IDLE [ <sp> secs ]   (set/show idle time before disconnect)\r\n"),
            ("HELP XPWD", "214 Syntax: XPWD   (return current directory)\r\n"),
            ("HELP foo", "502 Unknown command 'FOO'.\r\n"),
            ("HELP site foo", "502 Unknown command 'SITE FOO'.\r\n"),
            ("HELP  stor", "502 Unknown command ' STOR'.\r\n"),   # the argument is taken as it is
        ]
        for backend, server in self.servers.items():
            with self.subTest(backend=backend), Raw(server.port) as raw:
                raw.reply()
                for line, expected in cases:  # no login needed
                    self.assertEqual(raw.cmd(line), expected, line)
                with server.client("joe", "sesame") as f:
                    self.assertEqual(f.sendcmd("HELP"), general.replace("\r\n", "\n").rstrip("\n"))


class ReverseLookup(wharfside.BackendTestCase):
    settings = {"Lookup": 1}

    def test_stat_names_the_client_host(self):
        for backend, server in self.servers.items():
            with self.subTest(backend=backend), Raw(server.port) as raw:
                raw.reply()
                self.assertRegex(raw.cmd("STAT"), status("localhost (127.0.0.1)", "Waiting for login"))


if __name__ == "__main__":
    unittest.main()
