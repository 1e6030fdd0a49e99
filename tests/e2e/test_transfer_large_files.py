"""A file over 4 GiB: its size survives the upload, the listings and the Files row. A
module of its own, so that its long upload runs beside the other transfer tests."""

import os
import shutil
import unittest

import test_transfer_files as files
from transfer_fixture import ServerPerClass, connect, pasv


class LargeFiles(ServerPerClass):
    retr = files.Files.retr

    def test_upload_over_4_gib_keeps_its_size(self):
        """A sparse 5 GiB file goes up whole; LIST, STAT, the Files row and a download
        from near its end all see 5 368 709 120 bytes, not the low 32 bits (1 GiB)."""
        size = 5 << 30
        login, uid, root, pub, host, group = self.user()
        if shutil.disk_usage(host).free < size + (2 << 30):
            self.skipTest("less than 7 GiB free for the uploaded copy")
        source = os.path.join(self.server.dir, f"sparse-{uid}.bin")
        with open(source, "wb") as f:
            f.truncate(size - 5)
            f.seek(size - 5)
            f.write(b"tail!")
        self.addCleanup(os.remove, source)
        # The server writes real zeros: the copy on disk goes as soon as the test ends.
        target = os.path.join(host, "big.iso")
        self.addCleanup(lambda: os.path.exists(target) and os.remove(target))

        r = self.raw(login)
        data_sock = connect(pasv(r))
        self.assertEqual(r.cmd("STOR pub/big.iso"), files.OPENING)
        with open(source, "rb") as f:
            data_sock.sendfile(f)
        data_sock.close()
        r.sock.settimeout(60)  # the last buffered bytes still go to disk
        self.assertEqual(r.reply(), files.DONE)
        self.assertEqual(os.path.getsize(target), size)
        self.assertEqual([stored for _, stored in self.files_rows(pub, "big.iso")], [size])

        line = rf"-[rwx-]{{9}}   1 +{login[:8]} +system 5368709120 .{{12}} big\.iso"
        listing = []
        self.client(login).retrlines("LIST pub", listing.append)
        self.assertRegex("\n".join(listing), rf"^{line}$")
        self.assertRegex(r.cmd("STAT pub/big.iso"), rf"\n{line}\r\n211 End of Status\n$")
        self.assertEqual(r.cmd("REST 5368709115"),
                         "350 Ready to resume file transfer at byte offset 5368709115\r\n")
        self.assertEqual(self.retr(r, "pub/big.iso"),
                         ("150 File status OK.  Opening data connection for big.iso (5368709120 bytes).\r\n",
                          b"tail!", files.DONE))


class LargeFilesPostgres(LargeFiles):
    backend = "postgresql"


if __name__ == "__main__":
    unittest.main()
