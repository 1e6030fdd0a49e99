#!/usr/bin/env bash
# Usage: abuse_and_rates.sh [PORT=2117] [BUILD_DIR=build]  -- a Wharfside bench instance of its own (setup_wharfside.sh, WHARFSIDE_DIR=/tmp/ftpbench/wh-rates) with a second user slow/bench limited to 512 KiB/s, then attack_while_downloading.sh, banned_connection_cost.sh and throttle_cost.sh against it; stops the instance at the end
set -euo pipefail
PORT=${1:-2117} BUILD=${2:-build}
HERE=$(cd "$(dirname "$0")" && pwd); SRC=$(dirname "$HERE")
[ "${BUILD#/}" != "$BUILD" ] || BUILD=$SRC/$BUILD
export WHARFSIDE_DIR=${WHARFSIDE_DIR:-/tmp/ftpbench/wh-rates}
W=$WHARFSIDE_DIR
"$HERE/setup_wharfside.sh" "$PORT" "$BUILD"
trap '"$HERE/setup_wharfside.sh" stop' EXIT
export HOME=$W XDG_CONFIG_HOME=$W/config XDG_RUNTIME_DIR=$W/run ODBCINI=$W/odbc.ini FTP_BIN=$BUILD/bin/ftp
python3 - "$W/wharfside.db" <<'PY'
import sqlite3, sys
c = sqlite3.connect(sys.argv[1], timeout=30)
cols = [r[1] for r in c.execute('PRAGMA table_info("Users")') if r[1] != "ID"]
q = ", ".join(f'"{n}"' for n in cols)
c.execute(f'INSERT INTO Users ({q}) SELECT {q} FROM Users WHERE Login=\'bench\'')
c.execute('UPDATE Users SET Login=\'slow\', "Download Rate"=512 WHERE ID=last_insert_rowid()')
c.commit()
PY
PID=$(cat "$W/ftp.pid")
echo "== 1,000 failed logins a minute from one address while 50 clients download"
"$HERE/attack_while_downloading.sh" 127.0.0.1 "$PORT" bench bench 50 1000 127.0.0.77 2
echo "== a banned address's connection"
"$FTP_BIN" ban add 127.0.0.78 >/dev/null
sleep 6
"$HERE/banned_connection_cost.sh" 127.0.0.1 "$PORT" "$PID" 5000 127.0.0.78
echo "== speed limits' cost to sessions without one"
SERVER_PID=$PID "$HERE/throttle_cost.sh" 127.0.0.1 "$PORT" bench bench slow 20 20 3
