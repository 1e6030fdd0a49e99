"""Real clients round-trip files in passive and active mode: Python's ftplib, curl and
lftp each upload a file and download it again with an equal sha256."""

import hashlib
import io
import os
import subprocess
import tempfile
import unittest

from transfer_fixture import ServerPerClass


def sha256(data):
    return hashlib.sha256(data).hexdigest()


class Clients(ServerPerClass):
    def setUp(self):
        self.login, self.uid, _, self.pub, self.host, _ = self.user()
        self.payload = os.urandom(3 * 1024 * 1024 + 17)
        self.local = tempfile.mkdtemp(prefix="wharfside-client-", dir=self.server.dir)
        self.source = os.path.join(self.local, "source.bin")
        with open(self.source, "wb") as f:
            f.write(self.payload)

    def check_stored(self, name):
        with open(os.path.join(self.host, name), "rb") as f:
            self.assertEqual(sha256(f.read()), sha256(self.payload))
        self.assertEqual(self.files_rows(self.pub, name)[0][1], len(self.payload))

    def run_tool(self, *args):
        out = subprocess.run(args, capture_output=True, text=True, timeout=120)
        self.assertEqual(out.returncode, 0, out.stderr)

    def test_ftplib(self):
        for passive in (True, False):
            with self.subTest(passive=passive):
                name = f"ftplib-{passive}.bin"
                f = self.client(self.login)
                f.set_pasv(passive)
                f.storbinary(f"STOR pub/{name}", io.BytesIO(self.payload))
                self.check_stored(name)
                got = io.BytesIO()
                f.retrbinary(f"RETR pub/{name}", got.write)
                self.assertEqual(sha256(got.getvalue()), sha256(self.payload))
                f.quit()

    def test_curl(self):
        url = f"ftp://{self.login}:pw@127.0.0.1:{self.server.port}/pub"
        for mode in ([], ["-P", "127.0.0.1"]):
            with self.subTest(mode=mode):
                name = "curl-active.bin" if mode else "curl-passive.bin"
                back = os.path.join(self.local, "back-" + name)
                common = ["curl", "-sS", "--fail", "--disable-epsv", "--disable-eprt", *mode]
                self.run_tool(*common, "-T", self.source, f"{url}/{name}")
                self.check_stored(name)
                self.run_tool(*common, "-o", back, f"{url}/{name}")
                with open(back, "rb") as f:
                    self.assertEqual(sha256(f.read()), sha256(self.payload))

    def test_lftp(self):
        for passive in ("on", "off"):
            with self.subTest(passive=passive):
                name = f"lftp-{passive}.bin"
                back = os.path.join(self.local, "back-" + name)
                # In the clear: lftp would otherwise take up the server's AUTH TLS.
                script = (f"set ftp:passive-mode {passive}; set net:max-retries 1; set ftp:ssl-allow no; "
                          f"set ftp:prefer-epsv no; set ftp:use-feat no; "
                          f"put {self.source} -o pub/{name}; get pub/{name} -o {back}; "
                          f"cls pub/{name}; bye")
                out = subprocess.run(["lftp", "-u", f"{self.login},pw", "-p", str(self.server.port),
                                      "-e", script, "127.0.0.1"],
                                     capture_output=True, text=True, timeout=120, stdin=subprocess.DEVNULL)
                self.assertEqual(out.returncode, 0, out.stderr)
                self.assertIn(name, out.stdout)
                self.check_stored(name)
                with open(back, "rb") as f:
                    self.assertEqual(sha256(f.read()), sha256(self.payload))


class ClientsPostgres(Clients):
    backend = "postgresql"


if __name__ == "__main__":
    unittest.main()
