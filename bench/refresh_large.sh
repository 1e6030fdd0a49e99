#!/usr/bin/env bash
# Usage: refresh_large.sh [sqlite|postgresql] [DIRS=1000] [FILES=100] [BUILD_DIR=build]  -- a host tree of DIRS directories with FILES files each, attached below an empty directory row; times "ftp refresh" twice (first run adds everything, second finds nothing changed and must write no row); PostgreSQL uses WHARFSIDE_TEST_PG (a role that may create databases)
set -euo pipefail
BACKEND=${1:-sqlite} DIRS=${2:-1000} FILES=${3:-100}
HERE=$(cd "$(dirname "$0")" && pwd); SRC=$(dirname "$HERE"); BIN=$SRC/${4:-build}/bin/ftp
[ -x "$BIN" ] || { echo "FAIL: no $BIN (build first)" >&2; exit 1; }
W=/tmp/ftpbench/refresh-$BACKEND
rm -rf "$W"; mkdir -p "$W/config/Corvane" "$W/run"; chmod 700 "$W/run"
export HOME=$W XDG_CONFIG_HOME=$W/config XDG_RUNTIME_DIR=$W/run ODBCINI=$W/odbc.ini
PG=${WHARFSIDE_TEST_PG:-host=127.0.0.1 port=5432 user=wharfside_test password=wharfside_test dbname=postgres}
value() { local k; for k in $PG; do [ "${k%%=*}" = "$1" ] && echo "${k#*=}"; done; return 0; }
if [ "$BACKEND" = sqlite ]; then
  "$SRC/scripts/initdb" --sqlite "$W/wharfside.db" --dsn WharfsideRefreshBench >/dev/null
  LOGIN=Admin PASSWORD=
else
  DB=wsbench_refresh
  psql -X -q "$PG" -c "DROP DATABASE IF EXISTS $DB WITH (FORCE)" -c "CREATE DATABASE $DB" >/dev/null
  "$SRC/scripts/initdb" --postgresql "$(echo "$PG" | sed "s/dbname=[^ ]*//") dbname=$DB" \
    --dsn WharfsideRefreshBench >/dev/null
  LOGIN=$(value user) PASSWORD=$(value password)
fi
printf '[Settings]\nDatabase=WharfsideRefreshBench\nDBLogin=%s\nDBPassword=%s\n' "$LOGIN" "$PASSWORD" \
  > "$W/config/Corvane/Wharfside.conf"
chmod 600 "$W/config/Corvane/Wharfside.conf"
echo bench | "$BIN" user add bench --password-stdin --dir "$W/tree" --yes >/dev/null 2>&1
python3 - "$W/tree" "$DIRS" "$FILES" <<'PY'
import os, sys
top, dirs, files = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
for d in range(dirs):
    path = os.path.join(top, f"d{d:04d}")
    os.mkdir(path)
    for f in range(files):
        with open(os.path.join(path, f"file{f:03d}.dat"), "wb") as out:
            out.write(b"x" * (f + 1))
PY
run() {
  local start end out
  start=$(date +%s.%N); out=$("$BIN" refresh bench:/tree --json); end=$(date +%s.%N)
  echo "$(python3 -c "import json,sys; r=json.loads(sys.argv[1]); print(f\"{float(sys.argv[3])-float(sys.argv[2]):.2f} {r['added']} {r['deleted']} {r['updated']}\")" "$out" "$start" "$end")"
}
read -r first added1 _ _ <<<"$(run)"
read -r second added2 deleted2 updated2 <<<"$(run)"
want=$((DIRS * FILES + DIRS))
[ "$added1" -eq "$want" ] || { echo "FAIL: the first run added $added1 entries, expected $want" >&2; exit 1; }
written=$((added2 + deleted2 + updated2))
[ "$written" -eq 0 ] || { echo "FAIL: the second run wrote $written rows" >&2; exit 1; }
echo "backend=$BACKEND dirs=$DIRS files=$((DIRS * FILES)) first_s=$first second_s=$second second_rows_written=$written"
[ "$BACKEND" = sqlite ] || psql -X -q "$PG" -c "DROP DATABASE IF EXISTS wsbench_refresh WITH (FORCE)" >/dev/null
