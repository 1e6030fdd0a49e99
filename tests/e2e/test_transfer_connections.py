"""Data connections: PORT and its address rule, PASV and who may use its port, the
continuation that waits for a passive connection, 125 while a transfer runs, 425 for a
connection that cannot be made, and ABOR."""

import contextlib
import os
import unittest

from transfer_fixture import ServerPerClass, connect, listener, pasv, read_all

DONE = "226 Transfer Complete.  Data connection closed.\r\n"
OPENING = "150 File status OK.  Opening data connection.\r\n"


class Connections(ServerPerClass):
    def test_port_argument_and_address(self):
        r = self.raw(self.user()[0])
        unknown = "500 'PORT %s': Unknown command\r\n"
        cases = [
            ("127,0,0,1,4,1", "200 PORT Command successful.\r\n"),
            ("127,0,0,1,4", "200 PORT Command successful.\r\n"),  # the missing field is 0
            ("127,0,0,1,4,1x", unknown % "127,0,0,1,4,1x"),
            ("10,0,0,5,4,1", unknown % "10,0,0,5,4,1"),            # not the client: no bounce
            ("127,0,0,2,4,1", unknown % "127,0,0,2,4,1"),
            ("383,0,0,1,4,1", unknown % "383,0,0,1,4,1"),          # each number 0 to 255
            ("127,0,0,1,256,1", unknown % "127,0,0,1,256,1"),
            ("127,0,0,1,999,999", unknown % "127,0,0,1,999,999"),
            ("127,0,0,1,0,21", unknown % "127,0,0,1,0,21"),        # a system port
            ("127,0,0,1,3,255", unknown % "127,0,0,1,3,255"),      # 1023
        ]
        for argument, expected in cases:
            with self.subTest(argument=argument):
                self.assertEqual(r.cmd("PORT " + argument), expected)

    def test_active_listing_and_refused_connection(self):
        login, uid, root, pub, host, group = self.user()
        r = self.raw(login)
        with listener() as (lsock, argument):
            self.assertTrue(r.cmd("PORT " + argument).startswith("200"))
            self.assertEqual(r.cmd("NLST"), OPENING)
            conn, _ = lsock.accept()
            self.assertEqual(read_all(conn), b"pub\r\n")
            self.assertEqual(r.reply(), DONE)
        # Nobody listens there any more: 150, then 425, and the session goes on.
        self.assertEqual(r.cmd("NLST"), OPENING)
        self.assertEqual(r.reply(), "425 Can't open data connection.\r\n")
        self.assertEqual(r.cmd("NOOP"), "200 NOOP command successful.\r\n")
        data_sock = connect(pasv(r))
        self.assertEqual(r.cmd("NLST"), OPENING)
        self.assertEqual(read_all(data_sock), b"pub\r\n")
        self.assertEqual(r.reply(), DONE)

    def test_passive_port_rules(self):
        r = self.raw(self.user()[0])
        first = pasv(r)
        second = pasv(r)
        with self.assertRaises(ConnectionRefusedError):
            connect(first)                 # a second PASV closes the first port
        # A stranger is dropped without a word and the port keeps waiting.
        stranger = connect(second, source="127.0.0.2")
        self.assertEqual(read_all(stranger), b"")
        # PASV, then PORT, then a listing: the passive port still wins, and the
        # listing waits for the client to connect there.
        with listener() as (lsock, argument):
            self.assertTrue(r.cmd("PORT " + argument).startswith("200"))
            r.send("NLST\r\n")
            data_sock = connect(second)
            self.assertEqual(read_all(data_sock), b"pub\r\n")
            self.assertEqual(r.reply(), OPENING)
            self.assertEqual(r.reply(), DONE)
            lsock.setblocking(False)
            with self.assertRaises(BlockingIOError):
                lsock.accept()
        # Connected first, command second: the transfer starts at once.
        data_sock = connect(pasv(r))
        self.assertEqual(r.cmd("NLST"), OPENING)
        self.assertEqual(read_all(data_sock), b"pub\r\n")
        self.assertEqual(r.reply(), DONE)

    def test_busy_data_connection_and_abor(self):
        login, uid, root, pub, host, group = self.user()
        with open(os.path.join(host, "big.bin"), "wb") as f:
            f.truncate(64 << 20)           # more than the socket buffers hold
        big = self.server.add_entry(pub, "big.bin", owner=uid, group=group, size=64 << 20)
        r = self.raw(login)
        self.assertEqual(r.cmd("ABOR"), "226 Data connection closed.\r\n")
        data_sock = connect(pasv(r))
        self.assertEqual(r.cmd("RETR pub/big.bin"),
                         "150 File status OK.  Opening data connection for big.bin (67108864 bytes).\r\n")
        self.assertTrue(data_sock.recv(1024))
        busy = "125 Data connection already open.  Transfer starting.\r\n"
        for command in ("RETR pub/big.bin", "LIST", "NLST pub", "STOR pub/x"):
            with self.subTest(command=command):
                self.assertEqual(r.cmd(command), busy)
        self.assertEqual(r.cmd("ABOR"), "226 Data connection closed.\r\n")
        data_sock.settimeout(10)
        with contextlib.suppress(ConnectionResetError):
            while data_sock.recv(1 << 20):
                pass                       # until the server's end is closed
        data_sock.close()
        self.assertEqual(r.cmd("NOOP"), "200 NOOP command successful.\r\n")
        self.assertFalse(os.path.exists(os.path.join(host, "x")))
        # The aborted download counted when it started; the 125s counted nothing.
        self.assertEqual(self.user_counters(uid), (1, 0))
        s = self.server
        self.assertEqual(s.sql(f"SELECT {s.q('Downloads')} FROM {s.q('Files')} WHERE {s.q('ID')}=?", big)[0][0], 1)


class ConnectionsPostgres(Connections):
    backend = "postgresql"


if __name__ == "__main__":
    unittest.main()
