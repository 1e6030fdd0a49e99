#!/usr/bin/env python3
"""Database transactions a node on PostgreSQL costs per login, per download, per listing
and per idle second, counted by the database itself (pg_stat_database.xact_commit: in
autocommit every statement is one), and logins per second against one node.

Usage: WHARFSIDE_BUILD=build WHARFSIDE_TEST_PG="host=... user=... password=... dbname=postgres" \\
       python3 bench/cluster_statements.py [N=50]"""

import io
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
from wharfside import Server  # noqa: E402



def commits(server):
    out = subprocess.run(["psql", "-X", "-At", server.pg_conninfo, "-c",
                          "SELECT xact_commit FROM pg_stat_database WHERE datname="
                          f"'{server.pg_database}'"],
                         capture_output=True, text=True, check=True).stdout
    return int(out.strip())


def settled(server):
    """The statistics arrive with a delay: read until two reads agree."""
    before = commits(server)
    while True:
        time.sleep(1.2)
        now = commits(server)
        if now == before:
            return now
        before = now


def main():
    n = int(sys.argv[1]) if len(sys.argv) > 1 else 50
    with Server("postgresql", settings={"NodeName": "bench", "NodeTimeout": 15}) as server:
        uid, root = server.add_user("alice", "secret", Max_Users=n + 5)
        server.add_directory(root, "pub", owner=uid)
        with server.client("alice", "secret") as f:
            f.cwd("pub")
            f.storbinary("STOR f.bin", io.BytesIO(b"x" * 100000))
        quiet_start = settled(server)
        time.sleep(10)
        idle = (settled(server) - quiet_start - 1) / (10 + 1.2)

        def measure(action):
            start = settled(server)
            began = time.perf_counter()
            for _ in range(n):
                action()
            took = time.perf_counter() - began
            return (settled(server) - start) / n, n / took

        def login():
            server.client("alice", "secret").quit()

        logins, per_second = measure(login)
        with server.client("alice", "secret") as f:
            f.cwd("pub")
            downloads, _ = measure(lambda: f.retrbinary("RETR f.bin", lambda b: None))
            listings, _ = measure(lambda: f.retrlines("LIST", lambda line: None))
        print(f"per_login={logins:.1f} per_download={downloads:.1f} per_listing={listings:.1f} "
              f"idle_per_second={idle:.2f} login_per_s={per_second:.1f} n={n}")


if __name__ == "__main__":
    main()
