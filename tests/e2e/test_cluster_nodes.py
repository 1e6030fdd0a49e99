"""Two servers on one PostgreSQL database behave as one: Max Users counts the sessions of
both, `ftp who` on either lists both nodes' sessions, a kick reaches the other node, and
a node that dies frees its slots once the others take it as gone; MaxConnections and
MaxPerAddress count the connections of both; a host file in use on one node is held
against the other's sessions as against its own."""

import ftplib
import json
import os
import signal
import socket
import time
import unittest

from wharfside import Raw, RawFrom, Server, wait_until

TOO_MANY = "530 Too many users for this account or class."
TIMEOUT = 3  # NodeTimeout: seconds without a heartbeat before a node is taken as gone


def who(server):
    result = server.admin("who", "--json")
    assert result.returncode == 0, result.stderr
    return json.loads(result.stdout)


def login_reply(server, user, password):
    client = server.client()
    try:
        client.login(user, password)
        return client, "230"
    except ftplib.error_perm as e:
        client.close()
        return None, str(e)


class TwoNodes(unittest.TestCase):

    def setUp(self):
        self.a = Server("postgresql", settings={"NodeName": "alpha", "NodeTimeout": TIMEOUT})
        self.addCleanup(self.a.close)
        self.b = Server(database_of=self.a, settings={"NodeName": "beta", "NodeTimeout": TIMEOUT})
        self.addCleanup(self.b.close)
        self.a.add_user("alice", "secret", Max_Users=2)
        self.clients = []
        self.addCleanup(self.close_clients)

    def close_clients(self):
        for client in self.clients:
            try:
                client.close()
            except OSError:
                pass

    def log_in(self, server):
        client, reply = login_reply(server, "alice", "secret")
        self.assertEqual(reply, "230", f"login on {server.port}")
        self.clients.append(client)
        return client

    def test_sessions_slots_and_requests_span_both_nodes(self):
        nodes = json.loads(self.a.admin("nodes", "--json").stdout)
        self.assertEqual(sorted(n["node"] for n in nodes), ["alpha", "beta"])

        # Max Users 2: one session on each node, and neither takes a third.
        on_a = self.log_in(self.a)
        on_b = self.log_in(self.b)
        for server in (self.a, self.b):
            self.assertEqual(login_reply(server, "alice", "secret")[1], TOO_MANY)

        # Either node lists both sessions, each with its node.
        for server in (self.a, self.b):
            rows = wait_until(lambda: (lambda r: r if sorted(x["node"] for x in r if x["name"] == "alice")
                                       == ["alpha", "beta"] else None)(who(server)),
                              what="both nodes' sessions in who")
        table = self.a.admin("who").stdout.splitlines()
        self.assertRegex(table[0], r"^ID\s+Node\s+Domain\s+Name\s+When")
        self.assertTrue(any(" beta " in line and " alice " in line for line in table[1:]), table)

        # A kick from alpha ends the session on beta, within two seconds.
        beta_id = next(r["id"] for r in rows if r["node"] == "beta")
        asked = time.monotonic()
        kicked = self.a.admin("kick", "--yes", "--node", "beta", str(beta_id))
        self.assertEqual(kicked.returncode, 0, kicked.stderr)
        with self.assertRaises((EOFError, OSError, ftplib.Error)):
            on_b.voidcmd("NOOP")
        self.assertLess(time.monotonic() - asked, 3)
        missing = self.a.admin("kick", "--yes", "--node", "beta", str(beta_id))
        self.assertEqual(missing.returncode, 1)
        self.assertIn(f"there is no connection {beta_id}", missing.stderr)
        unknown = self.a.admin("kick", "--yes", "--node", "gamma", "1")
        self.assertIn("there is no node gamma", unknown.stderr)

        # The kicked session's slot is free again, on either node.
        self.clients.append(wait_until(lambda: login_reply(self.a, "alice", "secret")[0],
                                       what="the kicked slot to free"))
        on_a.close()

    def test_a_killed_node_frees_its_sessions_and_slots(self):
        self.log_in(self.b)
        self.log_in(self.b)
        self.assertEqual(login_reply(self.a, "alice", "secret")[1], TOO_MANY)
        wait_until(lambda: len([r for r in who(self.a) if r.get("node") == "beta"]) == 2,
                   what="beta's sessions listed on alpha")

        self.b.process.send_signal(signal.SIGKILL)
        self.b.process.wait()
        killed = time.monotonic()
        wait_until(lambda: not any(r.get("node") == "beta" for r in who(self.a)), timeout=20,
                   what="beta's sessions to leave who")
        self.assertGreater(time.monotonic() - killed, TIMEOUT / 2, "gone only after the limit")
        self.log_in(self.a)
        self.log_in(self.a)
        nodes = json.loads(self.a.admin("nodes", "--json").stdout)
        self.assertEqual([n["node"] for n in nodes], ["alpha"])

    def test_a_host_file_in_use_on_one_node_is_held_on_the_other(self):
        # Both nodes serve the same host directory, as they would over a shared mount.
        uid, root = self.a.add_user("carol", "pw", DeleteOwnFiles=True, RenameOwnFiles=True,
                                    OverwriteOwnFiles=True)
        gid = self.a.system_group(self.a.domain())
        pub, pub_host = self.a.add_directory(root, "pub", owner=uid, group=gid)
        busy = os.path.join(pub_host, "busy")
        with open(busy, "wb") as f:
            f.write(b"old contents")
        self.a.add_entry(pub, "busy", owner=uid, group=gid, perms="rw-rw-r--")

        def session(server):
            raw = Raw(server.port)
            self.addCleanup(raw.close)
            raw.reply()
            raw.cmd("USER carol")
            self.assertTrue(raw.cmd("PASS pw").startswith("230"))
            return raw

        def refusals(s, transfers):
            replies = [s.cmd("DELE pub/busy"), s.cmd("RNFR pub/busy") and s.cmd("RNTO pub/moved")]
            s.cmd("TYPE I")
            for command in transfers:
                s.cmd("PASV")
                replies.append(s.cmd(command))
            return replies

        uploader = self.a.client("carol", "pw")
        self.addCleanup(uploader.close)
        data = uploader.transfercmd("STOR pub/busy")
        data.sendall(b"first half")
        on_b = session(self.b)
        self.assertEqual(refusals(on_b, ("STOR pub/busy", "RETR pub/busy")), ["450 pub/busy not deleted.\r\n", "550 File not renamed.\r\n",
                                          "550 Unable to write file.\r\n",
                                          "550 pub/busy: Unable to open.\r\n"])
        data.close()
        self.assertTrue(uploader.voidresp().startswith("226"))

        # A download on beta keeps alpha's sessions from deleting, moving or rewriting; the
        # file is larger than the sockets' buffers, so the download stays under way.
        with open(busy, "r+b") as f:
            f.truncate(64 << 20)
        reader = self.b.client("carol", "pw")
        self.addCleanup(reader.close)
        reader.voidcmd("TYPE I")
        download = reader.transfercmd("RETR pub/busy")
        self.assertEqual(download.recv(10, socket.MSG_WAITALL), b"first half")
        on_a = session(self.a)
        self.assertEqual(refusals(on_a, ("STOR pub/busy",)), ["450 pub/busy not deleted.\r\n", "550 File not renamed.\r\n",
                                                              "550 Unable to write file.\r\n"])
        download.close()
        reader.close()
        wait_until(lambda: on_a.cmd("DELE pub/busy").startswith("250"), what="the download to end")
        self.assertFalse(os.path.exists(busy))


class ConnectionLimitsAcrossNodes(unittest.TestCase):

    def test_max_connections_and_per_address_count_both_nodes(self):
        limits = {"MaxConnections": 3, "MaxPerAddress": 2, "NodeTimeout": TIMEOUT}
        a = Server("postgresql", settings=dict(limits, NodeName="alpha"))
        self.addCleanup(a.close)
        b = Server(database_of=a, settings=dict(limits, NodeName="beta"))
        self.addCleanup(b.close)

        def connect(server, source):
            raw = RawFrom(server.port, source)
            self.addCleanup(raw.close)
            return raw, raw.reply()

        greeted = [connect(a, "127.0.0.1"), connect(b, "127.0.0.1")]
        self.assertTrue(all(reply.startswith("220") for _, reply in greeted), greeted)
        # Each node alone holds one connection from 127.0.0.1: together they hold two.
        for server in (a, b):
            self.assertEqual(connect(server, "127.0.0.1")[1], "421 Too many connections, try again later.\r\n")
        third, reply = connect(a, "127.0.0.2")
        self.assertTrue(reply.startswith("220"), reply)
        # Three in all, one on beta: beta turns a new address away too.
        self.assertEqual(connect(b, "127.0.0.3")[1], "421 Too many connections, try again later.\r\n")

        # A connection that ends frees its count on the other node as well.
        third.cmd("QUIT")
        third.closed()
        wait_until(lambda: connect(b, "127.0.0.3")[1].startswith("220"), what="the ended connection's count")


if __name__ == "__main__":
    unittest.main()
