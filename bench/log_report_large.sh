#!/usr/bin/env bash
# Usage: [KEEP=1] log_report_large.sh [sqlite|postgresql] [ROWS=1000000] [BUILD_DIR=build]  -- ROWS activity-log rows spread over 50 users (and sessions that never logged in); times "ftp report log" and prints its processor time and peak memory, which stays flat however many rows; PostgreSQL uses WHARFSIDE_TEST_PG (a role that may create databases), KEEP=1 keeps its database
set -euo pipefail
BACKEND=${1:-sqlite} ROWS=${2:-1000000}
HERE=$(cd "$(dirname "$0")" && pwd); SRC=$(dirname "$HERE"); BIN=$SRC/${3:-build}/bin/ftp
[ -x "$BIN" ] || { echo "FAIL: no $BIN (build first)" >&2; exit 1; }
W=/tmp/ftpbench/logreport-$BACKEND
rm -rf "$W"; mkdir -p "$W/config/Corvane" "$W/run"; chmod 700 "$W/run"
export HOME=$W XDG_CONFIG_HOME=$W/config XDG_RUNTIME_DIR=$W/run ODBCINI=$W/odbc.ini
PG=${WHARFSIDE_TEST_PG:-host=127.0.0.1 port=5432 user=wharfside_test password=wharfside_test dbname=postgres}
value() { local k; for k in $PG; do [ "${k%%=*}" = "$1" ] && echo "${k#*=}"; done; return 0; }
# 50 users in the domain Default, then the rows: every 97th one of a session that never
# logged in, the others round the users; actions 1 to 12, each with its own columns.
FILL="INSERT INTO users (login, domain, \"group\") SELECT 'user' || n, 1, 1 FROM series50;
INSERT INTO log (userid, ip, actionid, fileid, timestamp, more, otheruserid)
SELECT CASE WHEN n % 97 = 0 THEN 0 ELSE 1 + n % 50 END, '10.0.' || (n % 250) || '.' || (n % 7),
       1 + n % 12, n % 1000, TIMESTAMPLITERAL, CASE WHEN n % 12 IN (8, 11) THEN 'text ' || n ELSE '' END, 0
FROM seriesrows;"
if [ "$BACKEND" = sqlite ]; then
  "$SRC/scripts/initdb" --sqlite "$W/wharfside.db" --dsn WharfsideLogBench >/dev/null
  LOGIN=Admin PASSWORD=
  sqlite3 "$W/wharfside.db" "INSERT INTO home (name) VALUES ('Default'); INSERT INTO groups (name, domain) VALUES ('system', 1);
    WITH RECURSIVE series50(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM series50 WHERE n < 50)
    $(echo "$FILL" | sed -n 1p)
    WITH RECURSIVE seriesrows(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM seriesrows WHERE n < $ROWS)
    $(echo "$FILL" | sed -n '2,$p' | sed "s/TIMESTAMPLITERAL/datetime('2024-01-01', '+' || n || ' seconds')/")"
else
  DB=wsbench_logreport
  psql -X -q "$PG" -c "DROP DATABASE IF EXISTS $DB WITH (FORCE)" -c "CREATE DATABASE $DB" 2>/dev/null
  CONN="$(echo "$PG" | sed "s/dbname=[^ ]*//") dbname=$DB"
  "$SRC/scripts/initdb" --postgresql "$CONN" --dsn WharfsideLogBench >/dev/null
  LOGIN=$(value user) PASSWORD=$(value password)
  psql -X -q "$CONN" -c "INSERT INTO home (name) VALUES ('Default'); INSERT INTO groups (name, domain) VALUES ('system', 1);
    $(echo "$FILL" | sed -n 1p | sed 's/FROM series50/FROM generate_series(1, 50) AS n/')
    $(echo "$FILL" | sed -n '2,$p' | sed "s/FROM seriesrows/FROM generate_series(1, $ROWS) AS n/; s/TIMESTAMPLITERAL/TIMESTAMP '2024-01-01' + n * INTERVAL '1 second'/")
    ANALYZE log; ANALYZE users;" >/dev/null
fi
printf '[Settings]\nDatabase=WharfsideLogBench\nDBLogin=%s\nDBPassword=%s\n' "$LOGIN" "$PASSWORD" \
  > "$W/config/Corvane/Wharfside.conf"
chmod 600 "$W/config/Corvane/Wharfside.conf"
python3 - "$BIN" "$W/log.txt" "$BACKEND" "$ROWS" <<'PY'
import resource, subprocess, sys, time
binary, out, backend, rows = sys.argv[1:5]
start = time.monotonic()
subprocess.run([binary, "report", "log", "-o", out], check=True, stdout=subprocess.DEVNULL)
seconds = time.monotonic() - start
usage = resource.getrusage(resource.RUSAGE_CHILDREN)
peak, cpu = usage.ru_maxrss // 1024, usage.ru_utime + usage.ru_stime
with open(out, "rb") as f:
    lines = sum(1 for line in f if line.startswith(b"    ") and line[4:5].isdigit())
if lines != int(rows):
    sys.exit(f"FAIL: the report has {lines} entry lines, expected {rows}")
print(f"backend={backend} rows={rows} seconds={seconds:.2f} cpu_s={cpu:.2f} peak_mb={peak}")
PY
[ "$BACKEND" = sqlite ] || [ -n "${KEEP:-}" ] || psql -X -q "$PG" -c "DROP DATABASE IF EXISTS wsbench_logreport WITH (FORCE)" 2>/dev/null
