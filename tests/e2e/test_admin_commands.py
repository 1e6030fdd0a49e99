"""The administration commands against the real binary on a fresh database: deleting a
directory tree with its host files and the links into it, and the domain, group and
entry commands with their results, refusals and questions."""

import json
import os
import subprocess
import unittest

from wharfside import Server


class AdminCommands(unittest.TestCase):
    backend = "sqlite"

    @classmethod
    def setUpClass(cls):
        cls.server = Server(cls.backend)

    @classmethod
    def tearDownClass(cls):
        cls.server.close()

    def ok(self, *args, input=None):
        done = self.server.admin(*args, input=input)
        self.assertEqual(done.returncode, 0, f"{args}: {done.stderr}")
        return done

    def refused(self, *args, message):
        done = self.server.admin(*args)
        self.assertEqual(done.returncode, 1, f"{args}: {done.stderr}")
        self.assertIn(message, done.stderr)
        return done

    def listing(self, address):
        return {row["name"]: row for row in json.loads(self.ok("dir", "list", address, "--json").stdout)}

    def test_deleting_a_directory_tree_with_its_host_files_and_links(self):
        host = os.path.join(self.server.dir, "trees", "ann")
        self.ok("user", "add", "ann", "--password-stdin", "--dir", host, "--yes", input="pw\n")
        self.ok("user", "add", "ben", "--no-password")
        self.ok("dir", "mkdir", "ann:/ann/deep", "--yes")
        local = os.path.join(self.server.dir, "upload.bin")
        with open(local, "wb") as f:
            f.write(os.urandom(4096))
        done = subprocess.run(["curl", "-sS", "--fail", "-T", local,
                               f"ftp://ann:pw@127.0.0.1:{self.server.port}/deep/"],
                              capture_output=True, text=True, timeout=60, stdin=subprocess.DEVNULL)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertTrue(os.path.isfile(os.path.join(host, "deep", "upload.bin")))
        self.ok("dir", "link", "ben:/shared", "ann:/ann/deep")
        self.assertEqual(self.listing("ben")["shared"]["comment"], "-> ann:/ann/deep")

        # Without a terminal the first question is refused, and nothing changes.
        done = self.refused("dir", "delete", "ann:/ann", "--physical", message="--yes")
        self.assertIn("Deleting directory or directories", done.stderr)
        self.assertTrue(os.path.isfile(os.path.join(host, "deep", "upload.bin")))

        done = self.ok("dir", "delete", "ann:/ann", "--physical", "--yes")
        self.assertIn("Delete the links?", done.stderr)
        self.assertIn("shared  ben", done.stderr)
        self.assertFalse(os.path.exists(host))
        self.assertEqual(self.listing("ann"), {})
        self.assertEqual(self.listing("ben"), {})

        self.refused("dir", "delete", "ann", "--yes", message="Cannot delete the root directory")

    def test_domain_group_and_entry_commands(self):
        self.ok("domain", "add", "Harbour", "--ip", "127.0.0.9", "--motd", "Ahoy")
        self.refused("domain", "add", "Harbour", message="A domain by the name 'Harbour' already exists.")
        self.refused("domain", "edit", "Default", "--ip", "10.0.0.1",
                     message="The name and IP may not be set for the default domain.")
        self.ok("domain", "rules", "Harbour", "block", "10.*.*.*")
        self.refused("domain", "rules", "Harbour", "admit", "1.2.3", message="Invalid filter format.")
        rules = json.loads(self.ok("domain", "rules", "Harbour", "admit", "010.0-255.1.1", "--json").stdout)
        self.assertEqual([(r["n"], r["rule"], r["pattern"]) for r in rules],
                         [(1, "Block", "10.*.*.*"), (2, "Admit", "010.0-255.1.1")])
        shown = json.loads(self.ok("domain", "show", "Harbour", "--json").stdout)
        self.assertEqual(shown["rules"], "Block 10.*.*.*\nAllow 10.*.1.1")

        self.ok("group", "add", "Web Masters", "--domain", "Harbour", "--rights", "msg,who")
        rights = json.loads(self.ok("group", "rights", "web", "--domain", "Harbour", "--json").stdout)
        self.assertEqual(sorted(r["command"] for r in rights if r["granted"]), ["MSG", "WHO"])
        self.refused("group", "add", "WEB", "--domain", "Harbour", message="Group already exists.")

        host = os.path.join(self.server.dir, "files", "cy")
        self.ok("user", "add", "cy", "--domain", "Harbour", "--group", "web", "--no-password",
                "--dir", host, "--yes")
        for name in ("one.txt", "two.txt"):
            with open(os.path.join(host, name), "w") as f:
                f.write(name)
        # Files put into the host directory by hand get their rows from a refresh, which
        # is not this issue's; rows added here stand in for it.
        directory = self.server.sql(f"SELECT {self.server.q('ID')}, {self.server.q('UserID')}, "
                                    f"{self.server.q('GroupID')}, {self.server.q('Domain')} FROM "
                                    f"{self.server.q('Files')} WHERE {self.server.q('Path')}=?", host)[0]
        for name in ("one.txt", "two.txt"):
            self.server.add_entry(directory[0], name, owner=directory[1], group=directory[2],
                                  domain=directory[3], perms="rw-r-----", size=7)
        self.ok("entry", "set", "cy:/cy/one.txt", "cy:/cy/two.txt", "--security", "o+w",
                "--domain", "Harbour")
        files = self.listing_in("Harbour", "cy:/cy")
        self.assertEqual({files[n]["flags"] for n in ("one.txt", "two.txt")}, {"rw/r-/-w"})
        self.refused("entry", "rename", "cy:/cy/one.txt", "two.txt", "--domain", "Harbour",
                     message="Unable to rename.  An entry by this name exists.")
        self.ok("entry", "rename", "cy:/cy/one.txt", "first.txt", "--domain", "Harbour")
        self.assertTrue(os.path.isfile(os.path.join(host, "first.txt")))
        self.ok("entry", "delete", "cy:/cy/first.txt", "cy:/cy/two.txt", "--physical", "--yes",
                "--domain", "Harbour")
        self.assertEqual(os.listdir(host), [])
        self.assertEqual(self.listing_in("Harbour", "cy:/cy"), {})

        self.ok("group", "delete", "web", "--domain", "Harbour", "--yes")
        users = json.loads(self.ok("user", "list", "--domain", "Harbour", "--json").stdout)
        self.assertEqual({u["login"]: u["group"] for u in users}, {"anonymous": "system", "cy": "system"})
        self.refused("domain", "delete", "Harbour", message="EXTREME WARNING!")
        self.ok("domain", "delete", "Harbour", "--yes")
        self.assertTrue(os.path.isdir(host))
        self.assertEqual([d["name"] for d in json.loads(self.ok("domain", "list", "--json").stdout)],
                         ["Default"])

    def test_attaching_into_an_existing_directory(self):
        self.ok("user", "add", "al", "--no-password")
        hosts = {name: os.path.join(self.server.dir, "attach", name)
                 for name in ("pub", "extra", "more", "again/extra", "third")}
        for path in hosts.values():
            os.makedirs(path)
        self.ok("dir", "attach", "al:/pub", hosts["pub"])
        # An existing directory takes the host directory in, under its name, in both
        # spellings of the address.
        self.ok("dir", "attach", "al:/pub", hosts["extra"])
        self.ok("dir", "attach", "/al/pub", hosts["more"])
        self.assertEqual({name: row["comment"] for name, row in self.listing("al:/pub").items()},
                         {"extra": hosts["extra"], "more": hosts["more"]})
        self.assertEqual(set(self.listing("al")), {"pub"})
        # The name may be taken in there too; a link and a new directory are no places to
        # put it in.
        self.refused("dir", "attach", "al:/pub", hosts["again/extra"], message="Entry already exists.")
        self.ok("dir", "link", "al:/publink", "al:/pub")
        self.refused("dir", "attach", "al:/publink", hosts["third"], message="Entry already exists.")
        self.refused("dir", "mkdir", "al:/pub", message="Entry already exists.")
        self.assertEqual(set(self.listing("al:/pub")), {"extra", "more"})

    def test_moving_a_user_to_a_group_of_another_domain(self):
        self.ok("domain", "add", "Quay", "--ip", "127.0.0.8")
        self.ok("group", "add", "crew", "--domain", "Quay")
        self.ok("user", "add", "dee", "--no-password")
        self.refused("user", "edit", "dee", "--group", "crew",
                     message='there is no group "crew" in the domain')
        self.refused("user", "edit", "dee", "--group", "crew", "--group-domain", "Quay",
                     message="Users may not be moved between domains.")
        done = self.server.admin("user", "edit", "dee", "--group-domain", "Quay")
        self.assertEqual(done.returncode, 2, done.stderr)  # a usage error
        self.assertIn("--group-domain goes with --group", done.stderr)
        users = json.loads(self.ok("user", "list", "--json").stdout)
        self.assertEqual({u["login"]: u["group"] for u in users}["dee"], "system")
        self.ok("domain", "delete", "Quay", "--yes")

    def listing_in(self, domain, address):
        out = self.ok("dir", "list", address, "--domain", domain, "--json").stdout
        return {row["name"]: row for row in json.loads(out)}


class AdminCommandsPostgres(AdminCommands):
    backend = "postgresql"


if __name__ == "__main__":
    unittest.main()
