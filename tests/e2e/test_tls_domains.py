"""Certificates per domain: a domain (a local address) that names its own certificate
chain and key has its sessions see that certificate, data connections included; every
other address sees the server's. Files that are missing, unreadable or do not belong
together are refused when set and, when they break later, leave the domain on the
server's certificate with a line for the operator that names the file."""

import hashlib
import os
import socket
import ssl
import subprocess
import tempfile
import unittest

import wharfside

KEY_MARKER = "PRIVATE KEY"


def make_pair(folder, name):
    """A self-signed certificate and its key; returns (certificate, key, fingerprint)."""
    cert, key = os.path.join(folder, f"{name}.pem"), os.path.join(folder, f"{name}.key")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                    "ec_paramgen_curve:P-256", "-nodes", "-days", "2", "-subj", f"/CN={name}",
                    "-keyout", key, "-out", cert], check=True, capture_output=True)
    return cert, key, fingerprint_of(cert)


def fingerprint_of(cert_file):
    with open(cert_file) as f:
        return hashlib.sha256(ssl.PEM_cert_to_DER_cert(f.read())).hexdigest()


def seen_fingerprint(port, host):
    """The SHA-256 fingerprint of the certificate a client on `host` is shown after AUTH."""
    with socket.create_connection((host, port), timeout=10) as sock:
        reader = sock.makefile("rb")
        while not reader.readline().startswith(b"220 "):
            pass
        sock.sendall(b"AUTH TLS\r\n")
        assert reader.readline().startswith(b"234")
        context = ssl.create_default_context()
        context.check_hostname = False
        context.verify_mode = ssl.CERT_NONE
        with context.wrap_socket(sock) as tls:
            return hashlib.sha256(tls.getpeercert(binary_form=True)).hexdigest()


class DomainCertificates(unittest.TestCase):
    backend = "sqlite"

    def setUp(self):
        # One domain is set before the start (loaded then), the other while it runs.
        self.server = wharfside.Server(self.backend, settings={"TLS": 2}, start=False)
        self.addCleanup(self.server.close)
        self.certs = tempfile.mkdtemp(prefix="certs-", dir=self.server.dir)
        self.harbour = make_pair(self.certs, "harbour")
        self.quay = make_pair(self.certs, "quay")
        self.admin_ok("domain", "add", "Harbour", "--ip", "127.0.0.2",
                      "--certificate", self.harbour[0], "--key", self.harbour[1])
        self.server.start()
        self.admin_ok("domain", "add", "Quay", "--ip", "127.0.0.3",
                      "--certificate", self.quay[0], "--key", self.quay[1])
        self.server_fingerprint = fingerprint_of(
            os.path.join(self.server.env["XDG_CONFIG_HOME"], "Corvane", "tls-certificate.pem"))

    def admin_ok(self, *args):
        out = self.server.admin(*args)
        self.assertEqual(out.returncode, 0, out.stderr)
        return out

    def seen(self, host):
        return seen_fingerprint(self.server.port, host)

    def test_each_address_sees_its_domains_certificate(self):
        self.assertEqual(self.seen("127.0.0.2"), self.harbour[2])
        self.assertEqual(self.seen("127.0.0.3"), self.quay[2])
        self.assertEqual(self.seen("127.0.0.1"), self.server_fingerprint)
        self.assertEqual(self.seen("127.0.0.9"), self.server_fingerprint)  # no domain: Default
        self.assertIn(f"domain Harbour: TLS certificate {self.harbour[0]}, SHA-256 fingerprint "
                      f"{self.harbour[2].upper()[:2]}:", self.server.stderr())
        # The data connection resumes the session made under the domain's certificate.
        out = subprocess.run(["curl", "-sS", "--fail", "--ssl-reqd", "-k",
                              "ftp://anonymous:me@127.0.0.2:%d/" % self.server.port],
                             capture_output=True, text=True, timeout=60,
                             stdin=subprocess.DEVNULL)
        self.assertEqual(out.returncode, 0, out.stderr)

    def test_changed_files_and_settings_apply_without_a_restart(self):
        # Renewed in place.
        renewed = make_pair(self.certs, "renewed")
        os.replace(renewed[0], self.harbour[0])
        os.replace(renewed[1], self.harbour[1])
        self.assertEqual(self.seen("127.0.0.2"), renewed[2])
        # Moved back to the server's certificate: empty certificate, and the key with it.
        self.admin_ok("domain", "edit", "Quay", "--certificate", "")
        self.assertEqual(self.seen("127.0.0.3"), self.server_fingerprint)
        shown = self.admin_ok("domain", "show", "Quay", "--json").stdout
        self.assertNotIn(self.quay[1], shown)
        # Broken behind the administration's back: the server's certificate, one line
        # for the operator naming the file and nothing of the key.
        with open(self.harbour[0], "w") as f:
            f.write("not a certificate\n")
        for _ in range(2):
            self.assertEqual(self.seen("127.0.0.2"), self.server_fingerprint)
        log = self.server.stderr()
        self.assertEqual(log.count(f"holds no usable PEM certificate"), 1, log)
        self.assertIn(f"the TLS certificate file {self.harbour[0]}", log)
        self.assertNotIn(KEY_MARKER, log)

    def test_unusable_files_are_refused_when_set(self):
        missing = os.path.join(self.certs, "missing.pem")
        unreadable = os.path.join(self.certs, "unreadable.key")
        with open(self.quay[1]) as src, open(unreadable, "w") as dst:
            dst.write(src.read())
        os.chmod(unreadable, 0)
        cases = [
            ([missing, self.quay[1]], f"the TLS certificate file {missing} does not exist"),
            ([self.quay[0], self.harbour[1]],
             f"the TLS key file {self.harbour[1]} holds no usable PEM private key, or it "
             f"does not belong to the certificate {self.quay[0]}"),
            ([self.quay[1], self.quay[1]],
             f"the TLS certificate file {self.quay[1]} holds no usable PEM certificate"),
            ([self.quay[0], None], "A domain's own certificate needs both files"),
        ]
        if os.geteuid() != 0:  # root reads it anyway
            cases.append(([self.quay[0], unreadable],
                          f"the TLS key file {unreadable} cannot be read"))
        for (cert, key), message in cases:
            with self.subTest(message=message):
                args = ["domain", "add", "Pier", "--ip", "127.0.0.4", "--certificate", cert]
                if key:
                    args += ["--key", key]
                out = self.server.admin(*args)
                self.assertNotEqual(out.returncode, 0)
                self.assertIn(message, out.stdout + out.stderr)
                self.assertNotIn(KEY_MARKER, out.stdout + out.stderr)
        self.assertNotIn("Pier", self.admin_ok("domain", "list").stdout)


class DomainCertificatesPostgres(DomainCertificates):
    backend = "postgresql"


if __name__ == "__main__":
    unittest.main()
