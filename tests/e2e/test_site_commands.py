"""SITE against the real server: the sub-command table with its login and rights checks,
IDLE, ANON, CHMOD, CHGRP, CHOWN, DENY/ALLOW, WHO, MSG, UMSG and KICK, with the activity
log rows each writes, on both backends."""

import re
import secrets
import unittest

import wharfside
from wharfside import Raw, RawFrom

LOG_CHMOD, LOG_CHGRP, LOG_CHOWN, LOG_KICK, LOG_CONSOLE, LOG_UMSG = 5, 6, 7, 8, 9, 10
ALL_RIGHTS = range(1, 12)
RIGHTS_NEEDED = [  # every sub-command that needs a Site List right
    "ANON ALLOW", "ANON DENY", "CHMOD 640 pub", "CHGRP system pub", "CHOWN anonymous pub", "WHO",
    "MSG hello", "UMSG 1 hello", "KICK 1", "DENY anonymous", "ALLOW anonymous"]


def group_with_rights(srv, rights, domain=None):
    domain = domain if domain is not None else srv.domain()
    gid = srv.insert("Groups", Name="g" + secrets.token_hex(4), Domain=domain)
    for right in rights:
        srv.insert("Site List", Group_ID=gid, Site_ID=right, Domain_ID=domain)
    return gid


def user(srv, rights=ALL_RIGHTS, login=None):
    """A named user in a group holding `rights`, with a directory `pub`."""
    login = login or "u" + secrets.token_hex(4)
    gid = group_with_rights(srv, rights)
    uid, root = srv.add_user(login, "pw", group=gid)
    pub, _ = srv.add_directory(root, "pub", owner=uid, group=gid)
    return login, uid, pub


def logged_in(srv, login, password="pw", raw=None):
    raw = raw or Raw(srv.port)
    raw.reply()
    raw.cmd("USER " + login)
    text = raw.cmd("PASS " + password)
    assert text.startswith("230"), text
    return raw


def column(srv, table, name, row_id):
    q = srv.q
    return srv.sql(f"SELECT {q(name)} FROM {q(table)} WHERE {q('ID')}=?", row_id)[0][0]


def log_rows(srv, uid):
    q = srv.q
    return srv.sql(f"SELECT {q('ActionID')},{q('FileID')},{q('More')} FROM {q('Log')} "
                   f"WHERE {q('UserID')}=? ORDER BY {q('ID')}", uid)


def perms(srv, entry):
    names = ["User Read", "User Write", "User Execute", "Group Read", "Group Write",
             "Group Execute", "Other Read", "Other Write", "Other Execute"]
    q = srv.q
    row = srv.sql(f"SELECT {','.join(q(n) for n in names)} FROM {q('Files')} WHERE {q('ID')}=?", entry)[0]
    return "".join(l if v else "-" for l, v in zip("rwxrwxrwx", row))


class SiteCommands(wharfside.BackendTestCase):
    settings = {"LogCHMOD": 1, "LogCHGRP": 1, "LogCHOWN": 1, "LogKICK": 1, "LogCONSOLE": 1, "LogUMSG": 1}

    def each_backend(self):
        for backend, srv in self.servers.items():
            with self.subTest(backend=backend):
                yield srv

    def test_login_and_rights_come_first(self):
        for srv in self.each_backend():
            with Raw(srv.port) as raw:
                raw.reply()
                for sub, expected in [
                        ("IDLE", "200 Current idle time limit is 600 seconds.  Maximum 7200.\r\n"),
                        ("ANON", "200 Anonymous logins allowed.\r\n"),
                        ("IDLE 60", "530 Not Logged in.\r\n"),
                        ("HELP", "500 Unknown command: 'SITE HELP'\r\n"),
                        ("idle", "200 Current idle time limit is 600 seconds.  Maximum 7200.\r\n")] + [
                        (sub, "530 Not Logged in.\r\n") for sub in RIGHTS_NEEDED]:
                    self.assertEqual(raw.cmd("SITE " + sub), expected, sub)
            login, uid, _ = user(srv, rights=[7])  # 7 is granted but no command asks for it
            with logged_in(srv, login) as raw:
                for sub in RIGHTS_NEEDED:
                    self.assertEqual(raw.cmd("SITE " + sub), "500 Command not available\r\n", sub)
                self.assertEqual(raw.cmd("SITE ANON"), "200 Anonymous logins allowed.\r\n")
            self.assertEqual(log_rows(srv, uid), [])

    def test_idle(self):
        for srv in self.each_backend():
            login, _, _ = user(srv, rights=[])
            with logged_in(srv, login) as raw:
                for sub, expected in [
                        ("IDLE 20", "501 Idle time must be between 30 and 7200 seconds.\r\n"),
                        ("IDLE 7201", "501 Idle time must be between 30 and 7200 seconds.\r\n"),
                        ("IDLE 99999999999999999999999", "501 Idle time must be between 30 and 7200 seconds.\r\n"),
                        ("IDLE x", "500 Unknown command: 'SITE IDLE x'\r\n"),
                        ("IDLE  45", "500 Unknown command: 'SITE IDLE  45'\r\n"),
                        ("IDLE 7200", "200 Idle time set to 7200 seconds.\r\n"),
                        ("IDLE", "200 Current idle time limit is 7200 seconds.  Maximum 7200.\r\n"),
                        ("idle 30s", "200 Idle time set to 30 seconds.\r\n")]:
                    self.assertEqual(raw.cmd("SITE " + sub), expected, sub)

    def test_anon_switches_anonymous_logins_of_the_domain(self):
        for srv in self.each_backend():
            login, _, _ = user(srv, rights=[2])
            with logged_in(srv, login) as raw:
                self.assertEqual(raw.cmd("SITE ANON MAYBE"), "500 Unknown command: 'SITE ANON MAYBE'\r\n")
                self.assertEqual(raw.cmd("SITE ANON DENY"), "200 Anonymous logins not allowed.\r\n")
                self.assertEqual(raw.cmd("SITE ANON"), "200 Anonymous logins not allowed.\r\n")
                with Raw(srv.port) as guest:
                    guest.reply()
                    guest.cmd("USER anonymous")
                    self.assertEqual(guest.cmd("PASS me@x"), "530 Anonymous logins not permitted\r\n")
                self.assertEqual(raw.cmd("SITE anon allow"), "200 Anonymous logins allowed.\r\n")
                self.assertEqual(raw.cmd("SITE ANON"), "200 Anonymous logins allowed.\r\n")
                logged_in(srv, "anonymous", "me@x").close()

    def test_chmod_chgrp_chown(self):
        for srv in self.each_backend():
            login, uid, pub = user(srv, rights=[3, 4, 5])
            # Owned by nobody and closed to all: the right alone suffices.
            f = srv.add_entry(pub, "f", owner=0, group=0, perms="---------")
            taff = srv.insert("Groups", Name="taff", Domain=srv.domain())
            other_uid, _ = srv.add_user("o_" + secrets.token_hex(3))
            other = column(srv, "Users", "Login", other_uid)
            with logged_in(srv, login) as raw:
                for sub, expected in [
                        ("CHMOD 64 pub/f", "500 Invalid file mode.  Must be three octal digits.\r\n"),
                        ("CHMOD 758 pub/f", "500 Invalid file mode.  Must be three octal digits.\r\n"),
                        ("CHMOD 640 pub/none", "550 No such file or path.\r\n"),
                        ("CHGRP nosuch pub/f", "550 No such group.\r\n"),
                        ("CHGRP taff pub/none", "550 No such file or path.\r\n"),
                        ("CHOWN nosuch pub/f", "550 No such user.\r\n"),
                        ("CHOWN " + other.upper() + " pub/f", "550 No such user.\r\n")]:
                    self.assertEqual(raw.cmd("SITE " + sub), expected, sub)
                self.assertEqual(perms(srv, f), "---------")
                self.assertEqual(raw.cmd("SITE CHMOD 640 pub/f"), "250 File security changed.\r\n")
                self.assertEqual(perms(srv, f), "rw-r-----")
                self.assertEqual(raw.cmd("SITE CHMOD 751 pub/f"), "250 File security changed.\r\n")
                self.assertEqual(perms(srv, f), "rwxr-x--x")
                # Upper-case letters are dropped from the name, not folded.
                self.assertEqual(raw.cmd("SITE CHGRP  Staff  pub/f"), "250 File group changed.\r\n")
                self.assertEqual(column(srv, "Files", "GroupID", f), taff)
                self.assertEqual(raw.cmd(f"SITE CHOWN {other} pub/f"), "250 File ownership changed.\r\n")
                self.assertEqual(column(srv, "Files", "UserID", f), other_uid)
            self.assertEqual(log_rows(srv, uid), [(LOG_CHMOD, f, ""), (LOG_CHMOD, f, ""),
                                                  (LOG_CHGRP, f, ""), (LOG_CHOWN, f, "")])

    def test_deny_and_allow_lock_accounts_by_login(self):
        for srv in self.each_backend():
            login, uid, _ = user(srv, rights=[1, 6])
            oneil, _ = srv.add_user("o'neil", "pw")
            with logged_in(srv, login) as raw:
                for sub, expected in [
                        ("DENY nosuch", "530 User nosuch not found.\r\n"),
                        ("DENY USER o'neil", "530 User USER o'neil not found.\r\n"),
                        ("DENY o'neil", "200 User access updated.\r\n")]:
                    self.assertEqual(raw.cmd("SITE " + sub), expected, sub)
                self.assertTrue(column(srv, "Users", "Locked", oneil))
                with Raw(srv.port) as other:
                    other.reply()
                    other.cmd("USER o'neil")
                    self.assertEqual(other.cmd("PASS pw"), "530 Account locked. Cannot login.\r\n")
                self.assertEqual(raw.cmd("SITE ALLOW o'neil"), "200 User access updated.\r\n")
                self.assertFalse(column(srv, "Users", "Locked", oneil))
                logged_in(srv, "o'neil").close()
            self.assertEqual(log_rows(srv, uid), [])

    def test_msg_goes_to_the_console(self):
        for srv in self.each_backend():
            login, uid, _ = user(srv, rights=[9])
            with logged_in(srv, login) as raw:
                self.assertEqual(raw.cmd("SITE MSG it's  done"), "200 Console message sent.\r\n")
                self.assertEqual(raw.cmd("SITE MSG "), "200 Console message sent.\r\n")
            self.assertEqual(log_rows(srv, uid), [(LOG_CONSOLE, 0, "it's  done"), (LOG_CONSOLE, 0, "")])


class SessionsAcrossDomains(wharfside.BackendTestCase):
    """WHO, UMSG and KICK act on every session of the server, whatever its domain."""
    settings = {"LogKICK": 1, "LogUMSG": 1}

    @staticmethod
    def who_of_two(raw, login):
        text = raw.cmd("SITE WHO")
        settled = ("  2 users connected." in text and " Anonymous (guest@example.org)\r\n" in text
                   and f" {login} " in text)
        return text if settled else None

    def test_who_umsg_and_kick(self):
        for backend, srv in self.servers.items():
            with self.subTest(backend=backend):
                domain, _, guest_uid, _ = wharfside.add_domain(srv, "Second", "127.0.0.2")
                login, uid, _ = user(srv)
                admin = logged_in(srv, login)
                guest = logged_in(srv, "anonymous", "guest@example.org",
                                  raw=RawFrom(srv.port, "127.0.0.3", host="127.0.0.2"))
                try:
                    self.check_sessions(srv, admin, login, uid, guest, guest_uid)
                finally:
                    admin.close()
                    guest.close()

    def check_sessions(self, srv, admin, login, uid, guest, guest_uid):
        # The start-up probe's session may still be on its way out, and a session makes
        # its login known to the others just after its 230 reply.
        text = wharfside.wait_until(lambda: self.who_of_two(admin, login), what="two sessions")
        ids = {name: int(i) for i, name in re.findall(r"^    +(\d+) .*?(\S+)\s*\r$", text, re.M)}
        admin_id, guest_id = ids[login], ids["(guest@example.org)"]
        self.assertEqual(text,
                         "200-Users currently connected:\r\n"
                         "    ID    IP                   User Login\r\n"
                         "    ----- -------------------- --------------------\r\n"
                         f"    {guest_id:5d} {'127.0.0.3':20s} Anonymous (guest@example.org)\r\n"
                         f"    {admin_id:5d} {'':20s} {login:20s}\r\n"
                         "    ----- --------------- --------------------\r\n"
                         "200 End of user list.  2 users connected.\r\n")

        # A message to oneself waits behind the whole list.
        self.assertEqual(admin.cmd(f"SITE UMSG {admin_id} note to self"), "200 User message sent.\r\n")
        text = admin.cmd("SITE WHO")
        self.assertTrue(text.endswith("200-End of user list.  2 users connected.\r\n200 note to self\r\n"), text)
        self.assertEqual(text.count("note to self"), 1)

        for sub, expected in [
                (f"UMSG {guest_id}hello", "500 'UMSG' Syntax error.\r\n"),
                (f"UMSG {guest_id}", "500 'UMSG' Syntax error.\r\n"),
                ("UMSG 99999 hello", "550 No such connection.\r\n"),
                (f"UMSG  {guest_id} ahoy  there", "200 User message sent.\r\n"),
                ("KICK 99999", "550 Unable to kick user.\r\n")]:
            self.assertEqual(admin.cmd("SITE " + sub), expected, sub)
        # The guest hears the message with its next reply, under that reply's code.
        self.assertEqual(guest.cmd("NOOP"), "200-NOOP command successful.\r\n200 ahoy  there\r\n")

        self.assertEqual(admin.cmd(f"SITE KICK {guest_id}"), "200 User kicked.\r\n")
        self.assertTrue(guest.closed(), "the kicked client is disconnected")
        self.assertEqual(admin.cmd("NOOP"), "200 NOOP command successful.\r\n")

        # A session may kick itself; it hears the 200 and is then disconnected.
        self.assertEqual(admin.cmd(f"SITE KICK {admin_id}"), "200 User kicked.\r\n")
        self.assertTrue(admin.closed())
        self.assertEqual(log_rows(srv, uid), [(LOG_UMSG, uid, "note to self"), (LOG_UMSG, guest_uid, "ahoy  there"),
                                              (LOG_KICK, guest_uid, ""), (LOG_KICK, uid, "")])


if __name__ == "__main__":
    unittest.main()
