#!/usr/bin/env bash
# scripts/run in a scratch copy of the tree: a stub scripts/setup that "builds" a stub
# server, the real scripts/initdb and schema, and every per-user location (settings,
# data, ODBC registry) inside a temporary directory.
set -euo pipefail
src=${1:?usage: test_run_script.sh SOURCE_DIR}
command -v sqlite3 >/dev/null || { echo "sqlite3 is not installed: skipped"; exit 77; }

tmp=$(mktemp -d)
trap 'rm -rf -- "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

top=$tmp/tree
mkdir -p "$top/scripts" "$tmp/home" "$tmp/runtime" "$tmp/sysini"
ln -s "$src/scripts/run" "$src/scripts/initdb" "$top/scripts/"
ln -s "$src/db" "$top/db"
cat > "$top/scripts/setup" <<'STUB'
#!/usr/bin/env bash
top=$(cd "$(dirname "$0")/.." && pwd)
echo ran >> "$top/setup-ran"
mkdir -p "$top/build/bin"
printf '#!/bin/sh\necho "server started: $*"\n' > "$top/build/bin/ftp"
chmod +x "$top/build/bin/ftp"
STUB
chmod +x "$top/scripts/setup"

export HOME=$tmp/home
export XDG_CONFIG_HOME=$tmp/config
export XDG_DATA_HOME=$tmp/data
export XDG_RUNTIME_DIR=$tmp/runtime
export ODBCINI=$tmp/home/.odbc.ini
export ODBCSYSINI=$tmp/sysini # no system-wide data source gets in the way
settings=$XDG_CONFIG_HOME/Corvane/Wharfside.conf
database=$XDG_DATA_HOME/wharfside/wharfside.db
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')

# A settings file from an earlier version: other values, too open a mode.
mkdir -p "${settings%/*}"
printf '[Settings]\nDBLogin=Admin\n\n[Position]\nVSplit=250\n' > "$settings"
chmod 644 "$settings"

# First run: builds, writes the port, creates and registers the database.
out=$(WHARFSIDE_RUN_EXEC=0 "$top/scripts/run" --port "$port" 2>&1) || fail "first run: $out"
[[ $(wc -l < "$top/setup-ran") -eq 1 ]] || fail "scripts/setup did not run once"
[[ $(stat -c %a "$settings") == 600 ]] || fail "settings mode is $(stat -c %a "$settings")"
grep -qx "Port=$port" "$settings" || fail "no Port=$port in: $(cat "$settings")"
grep -qx "DBLogin=Admin" "$settings" && grep -qx "VSplit=250" "$settings" ||
    fail "other settings lost: $(cat "$settings")"
[[ -s $database ]] || fail "no database at $database"
grep -qx '\[Wharfside\]' "$ODBCINI" || fail "no data source in $ODBCINI"
grep -qx "Database=$database" "$ODBCINI" || fail "data source does not name $database"
[[ $out == *"127.0.0.1:$port"* ]] || fail "no connect hint for port $port: $out"
[[ $out == *"would run: "*"/build/bin/ftp -s"* ]] || fail "no command shown: $out"

# Second run: nothing is rebuilt or recreated, the port stays, the server starts.
sqlite3 "$database" 'CREATE TABLE still_here (x);'
out=$("$top/scripts/run" 2>&1) || fail "second run: $out"
[[ $(wc -l < "$top/setup-ran") -eq 1 ]] || fail "scripts/setup ran again"
[[ $(sqlite3 "$database" "SELECT count(*) FROM sqlite_master WHERE name = 'still_here'") == 1 ]] ||
    fail "the database was recreated"
grep -qx "Port=$port" "$settings" || fail "port changed: $(cat "$settings")"
[[ $out == *"server started: -s"* ]] || fail "server not started with -s: $out"

# A database whose data source has gone missing is neither replaced nor ignored.
rm "$ODBCINI"
if out=$(WHARFSIDE_RUN_EXEC=0 "$top/scripts/run" 2>&1); then
    fail "ran without a data source: $out"
fi
[[ $out == *"--force"* && $out == *"Database=$database"* ]] || fail "no way out shown: $out"
[[ $(sqlite3 "$database" "SELECT count(*) FROM sqlite_master WHERE name = 'still_here'") == 1 ]] ||
    fail "the database was replaced"

echo "scripts/run: all checks passed"
