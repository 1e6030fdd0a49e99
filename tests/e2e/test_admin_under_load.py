"""Administration while clients transfer: the command line writes to the same SQLite
database as a server under load (bench/concurrent.sh downloads with 50 clients, and
uploads beside them). Every command succeeds, no session fails, and the transfers and
their counters lose nothing."""

import ftplib
import io
import os
import subprocess
import threading
import unittest

from wharfside import SOURCE, Server

CLIENTS, REPS, SIZE = 50, 15, 4 << 20
UPLOADERS, UPLOADS_EACH = 4, 6


class AdministrationUnderLoad(unittest.TestCase):
    backend = "sqlite"

    def setUp(self):
        self.server = Server(self.backend)
        self.addCleanup(self.server.close)

    def admin(self, *args, input=None):
        done = self.server.admin(*args, input=input, timeout=120)
        return args, done

    def test_commands_succeed_while_fifty_clients_transfer(self):
        s = self.server
        self.host = os.path.join(s.dir, "load")
        args, done = self.admin("user", "add", "loader", "--password-stdin", "--dir", self.host,
                                "--max-logins", "100", "--yes", input="pw\n")
        self.assertEqual(done.returncode, 0, done.stderr)
        f = s.client("loader", "pw")
        f.storbinary("STOR mid.bin", io.BytesIO(os.urandom(SIZE)))
        f.quit()
        self.assertEqual(self.admin("domain", "add", "Side")[1].returncode, 0)

        bench = subprocess.Popen(
            [os.path.join(SOURCE, "bench", "concurrent.sh"), "127.0.0.1", str(s.port), "loader",
             "pw", str(CLIENTS), "mid.bin", str(SIZE), str(REPS)],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, stdin=subprocess.DEVNULL)
        upload_errors, uploaded = [], {}
        uploaders = [threading.Thread(target=self.upload, args=(i, uploaded, upload_errors))
                     for i in range(UPLOADERS)]
        for t in uploaders:
            t.start()

        results, n, during = [], 0, 0
        while bench.poll() is None or n < 12:
            during += bench.poll() is None
            results += [
                self.admin("user", "add", f"user{n}", "--no-password", "--city", "Hull"),
                self.admin("user", "edit", f"user{n}", "--max-logins", "3", "--notes", "x" * 500),
                self.admin("user", "passwd", f"user{n}", "--password-stdin", input="secret\n"),
                self.admin("group", "add", f"group{n}", "--rights", "msg"),
                self.admin("domain", "rules", "Side", "block", f"10.{n % 250}.*.*"),
                self.admin("dir", "mkdir", f"loader:/load/d{n}", "--yes"),
                self.admin("entry", "set", "loader:/load/mid.bin", "--title", f"round {n}"),
                self.admin("dir", "delete", f"loader:/load/d{n}", "--physical", "--yes"),
                self.admin("user", "delete", f"user{n}", "--yes"),
            ]
            n += 1
        out, err = bench.communicate(timeout=300)
        for t in uploaders:
            t.join(timeout=300)

        for args, done in results:
            self.assertEqual(done.returncode, 0, f"{args}: {done.stderr}")
            self.assertNotIn("locked", done.stderr.lower(), args)
        self.assertEqual(bench.returncode, 0, out + err)
        self.assertIn("failures=0", out)
        # One whole round of nine commands began while the clients transferred; how many
        # more fit depends on the machine's load, not on the server.
        self.assertGreaterEqual(during, 1, "the commands should run while the clients transfer")
        self.assertEqual(upload_errors, [])

        # Nothing lost: every upload whole on disk and in its row, every download counted.
        q = s.q
        for name, data in uploaded.items():
            with open(os.path.join(self.host, name), "rb") as f:
                self.assertEqual(f.read(), data, name)
            rows = s.sql(f"SELECT {q('Size')} FROM {q('Files')} WHERE {q('Name')}=?", name)
            self.assertEqual(rows, [(len(data),)], name)
        downloads = s.sql(f"SELECT {q('Downloads')}, {q('Title')} FROM {q('Files')} "
                          f"WHERE {q('Name')}='mid.bin'")
        self.assertEqual(downloads, [(CLIENTS * REPS, f"round {n - 1}")])
        counters = s.sql(f"SELECT {q('Downloads')}, {q('Uploads')} FROM {q('Users')} "
                         f"WHERE {q('Login')}='loader'")
        self.assertEqual(counters, [(CLIENTS * REPS, 1 + UPLOADERS * UPLOADS_EACH)])
        self.assertEqual(s.sql(f"SELECT COUNT(*) FROM {q('TempDirUsage')}"), [(0,)])

    def upload(self, index, uploaded, errors):
        try:
            f = self.server.client("loader", "pw", timeout=120)
            for k in range(UPLOADS_EACH):
                name, data = f"up-{index}-{k}.bin", os.urandom(256 * 1024 + k)
                f.storbinary(f"STOR {name}", io.BytesIO(data))
                uploaded[name] = data
            f.quit()
        except (OSError, ftplib.Error) as e:
            errors.append(f"uploader {index}: {e!r}")


if __name__ == "__main__":
    unittest.main()
