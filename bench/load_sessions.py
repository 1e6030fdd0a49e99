#!/usr/bin/env python3
# Usage: bench/load_sessions.py [--sessions 1000] [--seconds 60] [--backend sqlite|postgresql|both] [--build build]  -- that many sessions at once log in, list, upload, download (sha256 checked), rename and delete for the given time against a fresh server per backend; prints operations, failures, corrupt transfers and the server's threads and descriptors before and after; exits 1 on any failure, corruption or leak
"""Load beyond the peers' test. Starts the server of BUILD (default build/) with the
end-to-end harness (private settings, fresh database, free loopback port; PostgreSQL
through WHARFSIDE_TEST_PG), spreads the sessions over users of up to 200 sessions
each, and runs every session on its own client thread until the time is up."""

import argparse
import ftplib
import hashlib
import io
import os
import random
import resource
import secrets
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(SOURCE, "tests", "e2e"))

SESSIONS_PER_USER = 200
PASSWORD = "load"


def server_counts(pid):
    with open(f"/proc/{pid}/status") as f:
        threads = int(next(line for line in f if line.startswith("Threads:")).split()[1])
    return threads, len(os.listdir(f"/proc/{pid}/fd"))


class Totals:
    def __init__(self):
        self.lock = threading.Lock()
        self.ops = {}
        self.failures = []
        self.corrupt = 0

    def count(self, op):
        with self.lock:
            self.ops[op] = self.ops.get(op, 0) + 1

    def fail(self, what):
        with self.lock:
            self.failures.append(what)


def session(server, login, index, deadline, totals, started):
    """deadline: a one-item list, set once every session has logged in."""
    rng = random.Random(index)
    ftp = None
    n = 0
    try:
        ftp = server.client(login, PASSWORD, timeout=120)
        totals.count("login")
        started.wait()
        while time.monotonic() < deadline[0]:
            n += 1
            name = f"s{index}_{n}.bin"
            data = secrets.token_bytes(rng.randrange(1024, 65536))
            ftp.storbinary(f"STOR {name}", io.BytesIO(data))
            totals.count("upload")
            if name not in " ".join(ftp.nlst()):
                totals.fail(f"{login}/{name}: not listed after its upload")
            totals.count("listing")
            back = io.BytesIO()
            ftp.retrbinary(f"RETR {name}", back.write)
            totals.count("download")
            if hashlib.sha256(back.getvalue()).digest() != hashlib.sha256(data).digest():
                with totals.lock:
                    totals.corrupt += 1
            ftp.rename(name, name + ".old")
            totals.count("rename")
            ftp.delete(name + ".old")
            totals.count("delete")
            if n % 10 == 0:  # a fresh login now and then
                ftp.quit()
                ftp = server.client(login, PASSWORD, timeout=120)
                totals.count("login")
    except (ftplib.Error, OSError, EOFError) as e:
        totals.fail(f"session {index} ({login}) after {n} rounds: {type(e).__name__}: {e}")
    finally:
        if ftp is not None:
            try:
                ftp.quit()
            except (ftplib.Error, OSError, EOFError):
                ftp.close()


def run(backend, sessions, seconds):
    import wharfside  # the end-to-end harness: servers, databases, clients

    server = wharfside.Server(backend, settings={"Timeout": 3600})
    try:
        hashed = wharfside.hash_password(PASSWORD)
        logins = []
        for u in range((sessions + SESSIONS_PER_USER - 1) // SESSIONS_PER_USER):
            login = f"load{u}"
            uid, root = server.add_user(login, None, Password=hashed, Max_Users=SESSIONS_PER_USER,
                                        Start_Directory="/up", DeleteOwnFiles=True,
                                        RenameOwnFiles=True, OverwriteOwnFiles=True)
            server.add_directory(root, "up", owner=uid, group=server.system_group(server.domain()))
            logins.append(login)
        baseline = server_counts(server.process.pid)

        totals = Totals()
        started = threading.Event()
        deadline = [0.0]
        threads = [threading.Thread(target=session, daemon=True, args=(
            server, logins[i // SESSIONS_PER_USER], i, deadline, totals, started))
            for i in range(sessions)]
        t0 = time.monotonic()
        for t in threads:
            t.start()
        wharfside.wait_until(lambda: totals.ops.get("login", 0) + len(totals.failures) >= sessions,
                             timeout=600, interval=0.2, what="every session to log in")
        login_s = time.monotonic() - t0
        peak = server_counts(server.process.pid)
        deadline[0] = time.monotonic() + seconds
        started.set()
        for t in threads:
            t.join(seconds + 600)
        ops = sum(totals.ops.values())

        def back_to_baseline():
            now = server_counts(server.process.pid)
            return now if now[0] <= baseline[0] and now[1] <= baseline[1] else None
        try:
            after = wharfside.wait_until(back_to_baseline, timeout=60, interval=0.2, what="baseline")
        except AssertionError:
            after = server_counts(server.process.pid)
        alive = server.process.poll() is None
        exit_code = server.stop()
        print(f"{backend}: sessions={sessions} seconds={seconds} login_phase_s={login_s:.1f} "
              f"operations={ops} ({', '.join(f'{k}={v}' for k, v in sorted(totals.ops.items()))}) "
              f"failed={len(totals.failures)} corrupt={totals.corrupt} "
              f"threads={baseline[0]}/{peak[0]}/{after[0]} fds={baseline[1]}/{peak[1]}/{after[1]} "
              f"(baseline/peak/after) server_alive={alive} exit={exit_code}")
        for failure in totals.failures[:10]:
            print("  failure:", failure)
        return (not totals.failures and totals.corrupt == 0 and alive and exit_code == 0
                and after[0] <= baseline[0] and after[1] <= baseline[1])
    finally:
        server.close()


def main():
    parser = argparse.ArgumentParser(description="Many sessions at once against a fresh server.")
    parser.add_argument("--sessions", type=int, default=1000)
    parser.add_argument("--seconds", type=int, default=60)
    parser.add_argument("--backend", choices=("sqlite", "postgresql", "both"), default="both")
    parser.add_argument("--build", default=os.path.join(SOURCE, "build"))
    args = parser.parse_args()
    os.environ["WHARFSIDE_BUILD"] = os.path.abspath(args.build)
    os.environ.setdefault("WHARFSIDE_SOURCE", SOURCE)
    # Each session holds a control and a data connection at times.
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (max(soft, min(hard, 4 * args.sessions + 256)), hard))
    threading.stack_size(256 * 1024)
    backends = ("sqlite", "postgresql") if args.backend == "both" else (args.backend,)
    ok = all([run(b, args.sessions, args.seconds) for b in backends])
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
