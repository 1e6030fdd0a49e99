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
# The stub server "runs" while the file $top/running exists.
cat > "$top/scripts/setup" <<'STUB'
#!/usr/bin/env bash
top=$(cd "$(dirname "$0")/.." && pwd)
echo "ran $*" >> "$top/setup-ran"
mkdir -p "$top/build/bin"
cat > "$top/build/bin/ftp" <<SERVER
#!/bin/sh
if [ "\$1" = --is-running ]; then
    [ -e "$top/running" ] && { echo "Wharfside is running for the stub"; exit 0; }
    echo "Wharfside is not running for the stub"; exit 1
fi
echo "server started: \$*"
SERVER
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
[[ $(cat "$top/setup-ran") == "ran --server ftp turnstile" ]] ||
    fail "scripts/setup did not build just the server once: $(cat "$top/setup-ran")"
[[ $(stat -c %a "$settings") == 600 ]] || fail "settings mode is $(stat -c %a "$settings")"
grep -qx "Port=$port" "$settings" || fail "no Port=$port in: $(cat "$settings")"
grep -qx "DBLogin=Admin" "$settings" && grep -qx "VSplit=250" "$settings" ||
    fail "other settings lost: $(cat "$settings")"
[[ -s $database ]] || fail "no database at $database"
grep -qx '\[Wharfside\]' "$ODBCINI" || fail "no data source in $ODBCINI"
grep -qx "Database=$database" "$ODBCINI" || fail "data source does not name $database"
[[ $out == *"127.0.0.1:$port"* ]] || fail "no connect hint for port $port: $out"
[[ $out == *"would run: "*"/build/bin/ftp -s"* ]] || fail "no command shown: $out"
# The banner suggests the clients the setup installs, not a plain ftp client.
[[ $out == *"lftp -p $port 127.0.0.1"* && $out != *"ftp 127.0.0.1"* ]] ||
    fail "banner suggests other clients: $out"
[[ $out == *"every address of this machine"* ]] || fail "banner hides where it listens: $out"

# Second run: nothing is rebuilt or recreated, the port stays, the server starts.
sqlite3 "$database" 'CREATE TABLE still_here (x);'
out=$("$top/scripts/run" 2>&1) || fail "second run: $out"
[[ $(wc -l < "$top/setup-ran") -eq 1 ]] || fail "scripts/setup ran again"
[[ $(sqlite3 "$database" "SELECT count(*) FROM sqlite_master WHERE name = 'still_here'") == 1 ]] ||
    fail "the database was recreated"
grep -qx "Port=$port" "$settings" || fail "port changed: $(cat "$settings")"
[[ $out == *"server started: -s"* ]] || fail "server not started with -s: $out"

# While a server runs for this settings store, a run says so and touches nothing.
touch "$top/running"
if out=$("$top/scripts/run" --port 1 2>&1); then
    fail "ran beside a running server: $out"
fi
[[ $out == "run: Wharfside is running for the stub; stop it"* && $out != *$'\n'* ]] ||
    fail "not just the one message: $out"
grep -qx "Port=$port" "$settings" || fail "port changed under a running server: $(cat "$settings")"
rm "$top/running"

# A port another program holds is refused with the reason, and the settings keep theirs.
python3 -c 'import socket, time
s = socket.socket(); s.bind(("0.0.0.0", 0)); s.listen(); print(s.getsockname()[1], flush=True)
time.sleep(600)' > "$tmp/held" &
holder=$!
trap 'kill $holder 2>/dev/null || true; rm -rf -- "$tmp"' EXIT
for _ in $(seq 100); do [[ -s $tmp/held ]] && break; sleep 0.05; done
held=$(cat "$tmp/held")
if out=$(WHARFSIDE_RUN_EXEC=0 "$top/scripts/run" --port "$held" 2>&1); then
    fail "ran on a port in use: $out"
fi
[[ $out == *"port $held is already in use"* ]] || fail "no reason given: $out"
grep -qx "Port=$port" "$settings" || fail "a refused port was written: $(cat "$settings")"
kill $holder; wait $holder 2>/dev/null || true

# A Port the server would refuse is replaced by the default.
sed -i "s/^Port=.*/Port=70000/" "$settings"
out=$(WHARFSIDE_RUN_EXEC=0 "$top/scripts/run" 2>&1) || fail "run with Port=70000: $out"
[[ $out == *"ignoring the invalid Port=70000"* ]] || fail "invalid port not reported: $out"
grep -qx "Port=2121" "$settings" || fail "invalid port not replaced: $(cat "$settings")"

# A database whose data source has gone missing is neither replaced nor ignored.
rm "$ODBCINI"
if out=$(WHARFSIDE_RUN_EXEC=0 "$top/scripts/run" 2>&1); then
    fail "ran without a data source: $out"
fi
[[ $out == *"--force"* && $out == *"Database=$database"* ]] || fail "no way out shown: $out"
[[ $(sqlite3 "$database" "SELECT count(*) FROM sqlite_master WHERE name = 'still_here'") == 1 ]] ||
    fail "the database was replaced"

echo "scripts/run: all checks passed"
