"""Names of new entries: blanks at either end are part of a name and every command finds
it again; control characters never become part of a name, on the disk or in a row."""

import os
import unittest

from transfer_fixture import ServerPerClass, connect, pasv, read_all

OPENING = "150 File status OK.  Opening data connection.\r\n"
DONE = "226 Transfer Complete.  Data connection closed.\r\n"


class EntryNames(ServerPerClass):
    def stor(self, raw, path, data):
        data_sock = connect(pasv(raw))
        first = raw.cmd("STOR " + path)
        if not first.startswith("150"):
            data_sock.close()
            return first, None
        data_sock.sendall(data)
        data_sock.close()
        return first, raw.reply()

    def retr(self, raw, path):
        data_sock = connect(pasv(raw))
        first = raw.cmd("RETR " + path)
        if not first.startswith("150"):
            data_sock.close()
            return first, None
        return read_all(data_sock), raw.reply()

    def nlst(self, raw, path):
        data_sock = connect(pasv(raw))
        self.assertEqual(raw.cmd("NLST " + path), OPENING)
        names = read_all(data_sock).decode().split("\r\n")[:-1]
        self.assertEqual(raw.reply(), DONE)
        return sorted(names)

    def test_blanks_at_either_end_round_trip(self):
        login, uid, root, pub, host, group = self.user(RenameOwnFiles=True, DeleteOwnFiles=True)
        r = self.raw(login)
        self.assertEqual(self.stor(r, "pub/ lead.txt", b"lead"), (OPENING, DONE))
        self.assertEqual(self.stor(r, "pub/trail.txt ", b"trail"), (OPENING, DONE))
        self.assertEqual(r.cmd("MKD pub/ both "), "250 MKD command successful.\r\n")
        self.assertEqual(self.nlst(r, "pub"), [" both ", " lead.txt", "trail.txt "])
        self.assertEqual(sorted(os.listdir(host)), [" both ", " lead.txt", "trail.txt "])

        self.assertEqual(self.retr(r, "pub/ lead.txt"), (b"lead", DONE))
        self.assertEqual(self.retr(r, "pub/lead.txt"), ("550 No such file.\r\n", None))
        self.assertTrue(r.cmd("STAT pub/trail.txt ").endswith(" trail.txt \r\n211 End of Status\n"))
        self.assertEqual(r.cmd("RNFR pub/trail.txt "), "350 File OK.  Waiting destination name.\r\n")
        self.assertEqual(r.cmd("RNTO  renamed "), "250 RNTO command successful.\r\n")
        self.assertEqual(self.retr(r, "pub/ renamed "), (b"trail", DONE))
        self.assertEqual(r.cmd("CWD pub/ both "), "250 CWD command successful.\r\n")
        self.assertEqual(r.cmd("PWD"), '257 "/pub/ both /" is the current directory.\r\n')
        self.assertEqual(r.cmd("CDUP"), "250 CDUP command successful.\r\n")
        self.assertEqual(r.cmd("DELE  lead.txt"), "250 DELE command successful.\r\n")
        self.assertEqual(r.cmd("RMD  both "), "250 RMD command successful.\r\n")
        self.assertEqual(os.listdir(host), [" renamed "])

    def test_control_characters_never_reach_a_name(self):
        # The command reader drops them from the line, so what arrives is the name
        # without them; the name rule refuses any that would arrive otherwise.
        login, uid, root, pub, host, group = self.user(RenameOwnFiles=True)
        r = self.raw(login)
        self.assertEqual(self.stor(r, "pub/a\x01b\x7f", b"x"), (OPENING, DONE))
        self.assertEqual(r.cmd("MKD pub/c\x1fd"), "250 MKD command successful.\r\n")
        r.cmd("RNFR pub/ab")
        self.assertEqual(r.cmd("RNTO e\tf"), "250 RNTO command successful.\r\n")
        self.assertEqual(sorted(os.listdir(host)), ["cd", "ef"])
        self.assertEqual(self.nlst(r, "pub"), ["cd", "ef"])


class EntryNamesPostgres(EntryNames):
    backend = "postgresql"


if __name__ == "__main__":
    unittest.main()
