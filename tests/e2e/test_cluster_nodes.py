"""Two servers on one PostgreSQL database behave as one: Max Users counts the sessions of
both, `ftp who` on either lists both nodes' sessions, a kick reaches the other node, and
a node that dies frees its slots once the others take it as gone."""

import ftplib
import json
import signal
import time
import unittest

from wharfside import Server, wait_until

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


if __name__ == "__main__":
    unittest.main()
