"""Test harness: runs the real ftp binary against a fresh database on SQLite or
PostgreSQL, on a free port, with private settings, and tears everything down again.

Environment: WHARFSIDE_BUILD (the build directory), WHARFSIDE_SOURCE (the source tree),
WHARFSIDE_TEST_PG (libpq conninfo of a role that may create databases)."""

import atexit
import contextlib
import ftplib
import os
import random
import re
import secrets
import shutil
import signal
import socket
import subprocess
import tempfile
import time

import pyodbc

SOURCE = os.environ.get("WHARFSIDE_SOURCE", os.path.abspath(os.path.join(os.path.dirname(__file__), "../..")))
BUILD = os.environ.get("WHARFSIDE_BUILD", os.path.join(SOURCE, "build"))
FTP_BINARY = os.path.join(BUILD, "bin", "ftp")
PG_CONNINFO = os.environ.get(
    "WHARFSIDE_TEST_PG",
    "host=127.0.0.1 port=5432 user=wharfside_test password=wharfside_test dbname=postgres")
BACKENDS = ("sqlite", "postgresql")


def _use_quiet_driver_list():
    """Debian registers psqlODBC with CommLog=1, and the driver then leaves a
    /tmp/psqlodbc_*.log behind for every process that connected (a data source's own
    CommLog=0 does not reach the line it writes when the connection closes). This
    process and every server it starts read a copy of the system's driver list with
    the driver's logs off."""
    try:
        info = subprocess.run(["odbcinst", "-j"], capture_output=True, text=True).stdout
        found = re.search(r"^DRIVERS\.*: (.+)$", info, re.MULTILINE)
        with open(found.group(1).strip() if found else "/etc/odbcinst.ini") as f:
            text = f.read()
    except OSError:
        return  # the system's list stays in use: only log files are at stake
    folder = tempfile.mkdtemp(prefix="wharfside-odbcinst-")
    atexit.register(shutil.rmtree, folder, ignore_errors=True)
    with open(os.path.join(folder, "odbcinst.ini"), "w") as f:
        f.write(re.sub(r"^(\s*(CommLog|Debug)\s*=).*$", r"\1 0", text, flags=re.MULTILINE | re.IGNORECASE))
    os.environ["ODBCSYSINI"] = folder


_use_quiet_driver_list()


def wait_until(predicate, timeout=10.0, interval=0.02, what="condition"):
    """Polls predicate until it returns a true value; fails after timeout seconds."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(interval)


def free_port():
    """A port nobody listens on, chosen below the kernel's range for outgoing
    connections: a port from that range can be taken by some client's connection
    between this check and the server's bind, and tests run many clients at once."""
    with open("/proc/sys/net/ipv4/ip_local_port_range") as f:
        low = int(f.read().split()[0])
    for _ in range(200):
        port = random.randrange(10000, low)
        with socket.socket() as s, contextlib.suppress(OSError):
            s.bind(("127.0.0.1", port))
            return port
    raise AssertionError("no free port found")


def _conninfo_value(conninfo, key):
    for part in conninfo.split():
        k, _, v = part.partition("=")
        if k == key:
            return v
    return ""


def _with_dbname(conninfo, name):
    parts = [p for p in conninfo.split() if not p.startswith("dbname=")]
    return " ".join(parts + [f"dbname={name}"])


def _psql(conninfo, sql):
    subprocess.run(["psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", conninfo, "-c", sql],
                   check=True, capture_output=True, text=True)


def hash_password(password):
    out = subprocess.run([FTP_BINARY, "--hash-password"], input=password + "\n",
                         capture_output=True, text=True, check=True)
    return out.stdout.strip()


class Server:
    """One server process with its own settings store, database and host folders."""

    def __init__(self, backend="sqlite", settings=None, start=True, pg_conninfo=None,
                 database_of=None):
        """database_of: another Server whose (PostgreSQL) database this one shares, as
        the nodes of a cluster do; it stays that server's to drop."""
        self.backend = backend if database_of is None else database_of.backend
        self.database_of = database_of
        self.pg_conninfo = pg_conninfo or PG_CONNINFO
        self.dir = tempfile.mkdtemp(prefix="wharfside-e2e-")
        self.port = free_port()
        self.dsn = "WharfsideE2E_" + secrets.token_hex(4)
        # No display: a start without -s would open the console instead of serving headless.
        self.env = {k: v for k, v in os.environ.items()
                    if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        self.env.update({
            "HOME": self.dir,
            "XDG_CONFIG_HOME": os.path.join(self.dir, "config"),
            "XDG_RUNTIME_DIR": os.path.join(self.dir, "run"),
            "ODBCINI": os.path.join(self.dir, "odbc.ini"),
        })
        os.makedirs(self.env["XDG_RUNTIME_DIR"], mode=0o700)
        os.makedirs(os.path.join(self.env["XDG_CONFIG_HOME"], "Corvane"))
        self.pg_database = None
        self.login, self.password = "Admin", ""
        self.process = None
        self.stderr_path = os.path.join(self.dir, "ftp.stderr")
        self._db = None
        try:
            self._create_database()
            self.write_settings(self.base_settings(settings))
            self.files = os.path.join(self.dir, "files")
            os.makedirs(self.files)
            if start:
                self.start()
        except BaseException:
            self.close()
            raise

    # ---- set-up ---------------------------------------------------------------
    def _create_database(self):
        if self.database_of is not None:
            other = self.database_of
            self.dsn, self.login, self.password = other.dsn, other.login, other.password
            shutil.copy(other.env["ODBCINI"], self.env["ODBCINI"])
            return
        initdb = os.path.join(SOURCE, "scripts", "initdb")
        if self.backend == "sqlite":
            args = ["--sqlite", os.path.join(self.dir, "wharfside.db")]
        else:
            self.pg_database = "wse_" + secrets.token_hex(6)
            _psql(self.pg_conninfo, f"CREATE DATABASE {self.pg_database}")
            self.login = _conninfo_value(self.pg_conninfo, "user")
            self.password = _conninfo_value(self.pg_conninfo, "password")
            args = ["--postgresql", _with_dbname(self.pg_conninfo, self.pg_database)]
        subprocess.run([initdb, *args, "--dsn", self.dsn], env=self.env, check=True,
                       capture_output=True, text=True)

    def base_settings(self, overrides=None):
        """The settings that reach this server's port and database, with overrides."""
        # Every test's client comes from loopback, so a test about something else could
        # be banned by the wrong passwords of the tests before it: bans are off unless
        # a test switches them on.
        values = {"Port": self.port, "Database": self.dsn, "DBLogin": self.login,
                  "DBPassword": self.password, "BanMinutes": 0}
        values.update(overrides or {})
        return values

    def write_settings(self, values, section="Settings"):
        path = os.path.join(self.env["XDG_CONFIG_HOME"], "Corvane", "Wharfside.conf")
        lines = [f"[{section}]"] + [f"{k}={v}" for k, v in values.items()]
        with open(path, "w") as f:
            f.write("\n".join(lines) + "\n")
        os.chmod(path, 0o600)

    def start(self, headless=True, launcher=()):
        """Starts the server (headless: as the service runs it) and waits for its greeting.
        launcher: a command that runs the server in its place (prlimit ... --, say)."""
        self._stderr = open(self.stderr_path, "ab")
        program = [FTP_BINARY, "-s"] if headless else [FTP_BINARY]
        self.process = subprocess.Popen([*launcher, *program], env=self.env,
                                        stdout=subprocess.DEVNULL, stderr=self._stderr)
        wait_until(self._listening, timeout=20, what="the server to listen")
        # The start-up creates the default domain before it listens.
        return self

    def _listening(self):
        if self.process.poll() is not None:
            raise AssertionError(f"ftp exited with {self.process.returncode}: {self.stderr()}")
        with contextlib.suppress(OSError):
            with socket.create_connection(("127.0.0.1", self.port), timeout=0.2) as s:
                s.recv(1)  # the greeting: the whole start-up is done
                return True
        return False

    def stderr(self):
        with open(self.stderr_path, "rb") as f:
            return f.read().decode(errors="replace")

    def stop(self, timeout=20):
        """Asks the server to stop (SIGTERM) and returns its exit code."""
        if self.process is None or self.process.poll() is not None:
            return self.process.returncode if self.process else None
        self.process.send_signal(signal.SIGTERM)
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            raise AssertionError("ftp did not stop after SIGTERM")

    def close(self):
        with contextlib.suppress(Exception):
            self.stop()
        if getattr(self, "_stderr", None):
            self._stderr.close()
        if self._db is not None:
            with contextlib.suppress(Exception):
                self._db.close()
            self._db = None
        if self.pg_database:
            with contextlib.suppress(Exception):
                _psql(self.pg_conninfo, f"DROP DATABASE IF EXISTS {self.pg_database} WITH (FORCE)")
        shutil.rmtree(self.dir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    # ---- database -------------------------------------------------------------
    def db(self):
        if self._db is None:
            os.environ["ODBCINI"] = self.env["ODBCINI"]
            self._db = pyodbc.connect(f"DSN={self.dsn};UID={self.login};PWD={self.password}",
                                      autocommit=True)
            # Both drivers speak UTF-8 through the narrow character type.
            self._db.setencoding(encoding="utf-8", ctype=pyodbc.SQL_CHAR)
            self._db.setdecoding(pyodbc.SQL_CHAR, encoding="utf-8")
            self._db.setdecoding(pyodbc.SQL_WCHAR, encoding="utf-8")
        return self._db

    def q(self, name):
        """Quotes a table or column name as the backend names it."""
        return '"' + (name.lower() if self.backend == "postgresql" else name) + '"'

    def sql(self, statement, *params):
        cur = self.db().cursor()
        cur.execute(statement, params)
        try:
            return [tuple(r) for r in cur.fetchall()]
        except pyodbc.ProgrammingError:
            return []

    def insert(self, table, **columns):
        """Inserts one row; column names use underscores for blanks. Returns the new ID
        for tables with an assigned key."""
        names = [c.replace("_", " ") for c in columns]
        cols = ",".join(self.q(n) for n in names)
        marks = ",".join("?" for _ in names)
        text = f"INSERT INTO {self.q(table)} ({cols}) VALUES ({marks})"
        if table in ("Files", "Users", "Groups", "Home", "Log"):
            if self.backend == "postgresql":
                return self.sql(text + ' RETURNING "id"', *columns.values())[0][0]
            self.sql(text, *columns.values())
            return self.sql("SELECT last_insert_rowid()")[0][0]
        self.sql(text, *columns.values())
        return None

    def domain(self, name="Default"):
        return self.sql(f"SELECT {self.q('ID')} FROM {self.q('Home')} WHERE {self.q('Name')}=?", name)[0][0]

    def system_group(self, domain):
        return self.sql(f"SELECT {self.q('ID')} FROM {self.q('Groups')} WHERE {self.q('Name')}='system' "
                        f"AND {self.q('Domain')}=?", domain)[0][0]

    def add_user(self, login, password=None, domain=None, group=None, others_may_enter=False, **extra):
        """Adds a user with a hashed password and a root directory row of its own."""
        domain = domain if domain is not None else self.domain()
        group = group if group is not None else self.system_group(domain)
        values = {"Login": login, "Password": hash_password(password) if password else "",
                  "Domain": domain, "Group": group, "Max_Users": 5, "Start_Directory": "/"}
        values.update(extra)
        uid = self.insert("Users", **values)
        root = self.add_entry(0, "", directory=True, owner=uid, group=group, domain=domain,
                              Title="Root Directory",
                              Other_Read=others_may_enter, Other_Execute=others_may_enter)
        self.sql(f"UPDATE {self.q('Users')} SET {self.q('Root Directory')}=? WHERE {self.q('ID')}=?", root, uid)
        return uid, root

    def anonymous_root(self, domain=None):
        domain = domain if domain is not None else self.domain()
        return self.sql(f"SELECT {self.q('Root Directory')} FROM {self.q('Users')} "
                        f"WHERE {self.q('Login')}='anonymous' AND {self.q('Domain')}=?", domain)[0][0]

    def add_entry(self, parent, name, directory=False, owner=0, group=0, domain=None, path="",
                  perms="rwxrwxr-x", size=0, link=0, **extra):
        """Adds a Files row; perms is the nine-letter form (rwxr-x---)."""
        bits = [c != "-" for c in perms]
        cols = ["User_Read", "User_Write", "User_Execute", "Group_Read", "Group_Write",
                "Group_Execute", "Other_Read", "Other_Write", "Other_Execute"]
        values = dict(zip(cols, bits))
        values.update({"Parent": parent, "Name": name, "Directory": directory or link != 0,
                       "UserID": owner, "GroupID": group,
                       "Domain": domain if domain is not None else self.domain(),
                       "Path": path, "Size": size, "Link": link,
                       "Modified": "2024-03-07 14:05:00", "Created": "2024-03-07 14:05:00",
                       "Last_Read": "2024-03-07 14:05:00"})
        values.update(extra)
        return self.insert("Files", **values)

    def add_directory(self, parent, name, owner=0, group=0, perms="rwxrwxr-x", **extra):
        """A directory row with a host directory of its own below self.files."""
        host = os.path.join(self.files, f"d{secrets.token_hex(4)}_{len(os.listdir(self.files))}")
        os.makedirs(host)
        return self.add_entry(parent, name, directory=True, owner=owner, group=group, path=host,
                              perms=perms, **extra), host

    # ---- administration -------------------------------------------------------
    def admin(self, *args, input=None, timeout=60):
        """Runs one administration command (ftp user add ...) on this server's settings
        store, without a terminal; returns the finished process (text output)."""
        return subprocess.run([FTP_BINARY, *args], env=self.env, input=input,
                              stdin=None if input is not None else subprocess.DEVNULL,
                              capture_output=True, text=True, timeout=timeout)

    # ---- clients --------------------------------------------------------------
    def client(self, user=None, password=None, timeout=10):
        f = ftplib.FTP()
        f.connect("127.0.0.1", self.port, timeout=timeout)
        if user is not None:
            f.login(user, password or "")
        return f


class PrivatePostgres:
    """A PostgreSQL server of its own in a temporary directory, on a free loopback port,
    for tests that stop or restart it: the shared cluster of the other tests is never
    touched. The role wharfside_test may create databases; as root the server runs as
    the user postgres, which the package creates."""

    BIN = "/usr/lib/postgresql/15/bin"

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="wharfside-pg-")
        self.port = free_port()
        self.data = os.path.join(self.dir, "data")
        self._as = ["runuser", "-u", "postgres", "--"] if os.geteuid() == 0 else []
        try:
            if self._as:
                shutil.chown(self.dir, "postgres")
            self._run("initdb", "-D", self.data, "-A", "trust", "-U", "postgres", "--no-sync")
            self.start()
            admin = f"host=127.0.0.1 port={self.port} user=postgres dbname=postgres"
            _psql(admin, "CREATE ROLE wharfside_test LOGIN CREATEDB PASSWORD 'wharfside_test'")
            self.conninfo = (f"host=127.0.0.1 port={self.port} user=wharfside_test "
                             f"password=wharfside_test dbname=postgres")
        except BaseException:
            self.close()
            raise

    def _run(self, program, *args):
        subprocess.run([*self._as, os.path.join(self.BIN, program), *args], check=True,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)

    def _ctl(self, *args):
        # -l: the server's output goes to a file, not to pipes this process would wait on.
        self._run("pg_ctl", "-D", self.data, "-l", os.path.join(self.dir, "log"), "-w",
                  "-o", f"-p {self.port} -k {self.dir} -c listen_addresses=127.0.0.1 "
                        f"-c fsync=off -c max_connections=200", *args)

    def start(self):
        self._ctl("start")

    def stop(self):
        self._run("pg_ctl", "-D", self.data, "-m", "fast", "-w", "stop")

    def restart(self):
        """Stops the server as an administrator's restart does (every session ended)
        and waits until it takes connections again."""
        self._ctl("-m", "fast", "restart")

    def close(self):
        with contextlib.suppress(Exception):
            self._run("pg_ctl", "-D", self.data, "-m", "immediate", "-w", "stop")
        shutil.rmtree(self.dir, ignore_errors=True)


class Raw:
    """A control connection without a client library: exact bytes in and out."""

    def __init__(self, port, host="127.0.0.1", timeout=10):
        self.sock = socket.create_connection((host, port), timeout=timeout)
        self.buffer = b""

    def send(self, data):
        self.sock.sendall(data if isinstance(data, bytes) else data.encode())

    def line(self):
        while b"\r\n" not in self.buffer and not (self.buffer.endswith(b"\n") and b"\n" in self.buffer):
            chunk = self.sock.recv(65536)
            if not chunk:
                raise EOFError("connection closed")
            self.buffer += chunk
        end = self.buffer.index(b"\n") + 1
        text, self.buffer = self.buffer[:end], self.buffer[end:]
        return text.decode(errors="replace")

    def reply(self):
        """Reads one whole reply (all lines up to the one with code and blank)."""
        lines = [self.line()]
        while not (len(lines[-1]) >= 4 and lines[-1][3] == " " and lines[-1][:3].isdigit()):
            lines.append(self.line())
        return "".join(lines)

    def cmd(self, text):
        self.send(text + "\r\n")
        return self.reply()

    def closed(self, timeout=5):
        """True when the server closed the connection (EOF) within timeout."""
        self.sock.settimeout(timeout)
        try:
            while True:
                data = self.sock.recv(65536)
                if not data:
                    return True
                self.buffer += data
        except (ConnectionResetError, BrokenPipeError):
            return True
        except socket.timeout:
            return False

    def close(self):
        with contextlib.suppress(OSError):
            self.sock.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


# ---- helpers added for the session, login, path, informational and host tests ----------

import unittest  # noqa: E402


class RawFrom(Raw):
    """A Raw control connection whose client end is bound to a chosen loopback address
    (any 127.x.y.z), so the server sees that peer address; host is the address dialled."""

    def __init__(self, port, source, host="127.0.0.1", timeout=10):
        self.sock = socket.create_connection((host, port), timeout=timeout, source_address=(source, 0))
        self.buffer = b""


def add_domain(server, name, ip="", motd="", anonymous=True, **anonymous_columns):
    """Adds a Home row with its system group and, unless anonymous is false, its anonymous
    user (root directory open to others) as the administration would. Returns
    (domain id, system group id, anonymous user id or None, anonymous root or None)."""
    domain = server.insert("Home", Name=name, IP=ip, MOTD=motd)
    group = server.insert("Groups", Name="system", Domain=domain)
    if not anonymous:
        return domain, group, None, None
    columns = {"Max_Users": 255}
    columns.update(anonymous_columns)
    uid, root = server.add_user("anonymous", domain=domain, group=group, others_may_enter=True, **columns)
    return domain, group, uid, root


class BackendTestCase(unittest.TestCase):
    """One server per backend for the whole class (settings and the servers' extra
    environment, such as a time zone: the class attributes); tests loop over
    self.servers.items() with subTest, or over each_backend()."""

    settings = None
    server_env = {}

    @classmethod
    def setUpClass(cls):
        cls.servers = {}
        try:
            for backend in BACKENDS:
                server = Server(backend, settings=cls.settings, start=False)
                cls.servers[backend] = server
                server.env.update(cls.server_env)
                server.start()
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        for server in cls.servers.values():
            server.close()

    def each_backend(self):
        for backend, srv in self.servers.items():
            with self.subTest(backend=backend):
                yield srv
