#!/usr/bin/env bash
# Usage: [WHARFSIDE_DIR=/tmp/ftpbench/wharfside] setup_wharfside.sh [PORT=2104] [BUILD_DIR=build] | setup_wharfside.sh stop  -- a Wharfside instance with the peers' data: SQLite database, settings and log under WHARFSIDE_DIR (several instances side by side: one folder and port each; BUILD_DIR may be absolute); user bench/bench whose root directory row is /tmp/ftpbench/data, with rows for big.bin, mid.bin, many/ (10,000 files) and a writable upload/; starts BUILD_DIR/bin/ftp on 127.0.0.1:PORT
set -euo pipefail
A=/tmp/ftpbench W=${WHARFSIDE_DIR:-/tmp/ftpbench/wharfside}
HERE=$(cd "$(dirname "$0")" && pwd); SRC=$(dirname "$HERE")
stop() { if [ -f $W/ftp.pid ] && kill -0 "$(cat $W/ftp.pid)" 2>/dev/null; then
           kill "$(cat $W/ftp.pid)"; for _ in $(seq 50); do kill -0 "$(cat $W/ftp.pid)" 2>/dev/null || break; sleep 0.1; done; fi
         rm -f $W/ftp.pid; }
if [ "${1:-}" = stop ]; then stop; echo "wharfside stopped"; exit 0; fi
PORT=${1:-2104}; BUILD=${2:-build}; [ "${BUILD#/}" != "$BUILD" ] || BUILD=$SRC/$BUILD; BIN=$BUILD/bin/ftp
[ -x "$BIN" ] || { echo "FAIL: no $BIN (build first)" >&2; exit 1; }
[ -f $A/data/big.bin ] && [ -d $A/data/many ] && [ -d $A/data/upload ] \
  || { echo "FAIL: no benchmark data under $A/data (run bench/setup.sh first)" >&2; exit 1; }
stop
rm -rf $W; mkdir -p $W/config/Corvane $W/run; chmod 700 $W/run
export HOME=$W XDG_CONFIG_HOME=$W/config XDG_RUNTIME_DIR=$W/run ODBCINI=$W/odbc.ini
"$SRC/scripts/initdb" --sqlite $W/wharfside.db --dsn WharfsideBench >/dev/null
printf '[Settings]\nPort=%s\nDatabase=WharfsideBench\nDBLogin=Admin\nDBPassword=\n' "$PORT" > $W/config/Corvane/Wharfside.conf
chmod 600 $W/config/Corvane/Wharfside.conf
HASH=$(echo bench | "$BIN" --hash-password)
(cd $W && exec "$BIN" -s >>$W/ftp.log 2>&1) & echo $! > $W/ftp.pid
# The start-up creates the domain Default and its group system; the rows follow then.
python3 - "$PORT" "$W/wharfside.db" "$A/data" "$HASH" <<'PY'
import os, socket, sqlite3, sys, time
port, db, data, hashed = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
deadline = time.monotonic() + 30
while True:
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=1) as s:
            if s.recv(3) == b"220": break
    except OSError:
        pass
    if time.monotonic() > deadline: sys.exit(f"FAIL: wharfside does not answer on port {port}")
    time.sleep(0.1)
c = sqlite3.connect(db, timeout=30)
domain = c.execute("SELECT ID FROM Home WHERE Name='Default'").fetchone()[0]
group = c.execute("SELECT ID FROM Groups WHERE Name='system' AND Domain=?", (domain,)).fetchone()[0]
uid = c.execute('INSERT INTO Users (Login, Password, Domain, "Group", "Max Users", "Start Directory", '
                "DeleteOwnFiles, OverwriteOwnFiles, RenameOwnFiles) VALUES ('bench', ?, ?, ?, 1000, '/', 1, 1, 1)",
                (hashed, domain, group)).lastrowid
stamp = lambda p: time.strftime("%Y-%m-%d %H:%M:%S", time.localtime(os.stat(p).st_mtime))
def add(parent, name, path, directory, size=0, perms=(1, 1, 1, 1, 0, 1, 1, 0, 1)):
    t = stamp(os.path.join(data, name) if name else data)
    return c.execute('INSERT INTO Files (Parent, Name, Directory, Path, Size, Created, Modified, "Last Read", '
                     'UserID, GroupID, Domain, "User Read", "User Write", "User Execute", "Group Read", '
                     '"Group Write", "Group Execute", "Other Read", "Other Write", "Other Execute") '
                     "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                     (parent, name, directory, path, size, t, t, t, uid, group, domain, *perms)).lastrowid
root = add(0, "", data, 1)
c.execute('UPDATE Users SET "Root Directory"=? WHERE ID=?', (root, uid))
for name in ("big.bin", "mid.bin"):
    add(root, name, "", 0, os.path.getsize(os.path.join(data, name)), (1, 1, 0, 1, 0, 0, 1, 0, 0))
many = add(root, "many", os.path.join(data, "many"), 1)
c.executemany('INSERT INTO Files (Parent, Name, Size, Created, Modified, "Last Read", UserID, GroupID, Domain, '
              '"User Read", "User Write", "Group Read", "Other Read") VALUES (?,?,?,?,?,?,?,?,?,1,1,1,1)',
              [(many, n, os.path.getsize(os.path.join(data, "many", n)), t, t, t, uid, group, domain)
               for n in sorted(os.listdir(os.path.join(data, "many"))) for t in [stamp(os.path.join(data, "many", n))]])
add(root, "upload", os.path.join(data, "upload"), 1)
c.commit()
print(f"wharfside ready on 127.0.0.1:{port} (user bench/bench, pid {open(os.path.dirname(db) + '/ftp.pid').read().strip()}); stop: bench/setup_wharfside.sh stop")
PY
