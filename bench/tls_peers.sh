#!/usr/bin/env bash
# Usage: [REPS=3 METRICS="retr stor concurrent login"] tls_peers.sh [BUILD_DIR=build]  -- Wharfside and the three peers over explicit FTPS in one interleaved run (run_all.sh with TLS=1): 1 GiB RETR and STOR with curl --ssl-reqd, 50 clients with PROT P, logins per second with AUTH TLS; Wharfside on a free port of its own (setup_wharfside.sh in a private folder, stopped at the end), the peers' TLS instances on 2111-2113 (started here when not running, left running). Needs bench/setup.sh first. Writes results/<stamp>/ as run_all.sh does.
set -uo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
BUILD=${1:-build}
export WHARFSIDE_DIR=/tmp/ftpbench/wharfside-tlspeers-$$
PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
trap '"$HERE/setup_wharfside.sh" stop >/dev/null; rm -rf "$WHARFSIDE_DIR"' EXIT
"$HERE/setup_wharfside.sh" "$PORT" "$BUILD" >/dev/null || exit 1
grep -h "TLS certificate" "$WHARFSIDE_DIR/ftp.log" >&2 || true
"$HERE/servers.sh" start vsftpd-tls proftpd-tls pure-ftpd-tls >&2 || exit 1
# Every script run_all.sh calls reads TLS=1: AUTH TLS, protected data, self-signed accepted.
export TLS=1 CEIL=0 REPS=${REPS:-3} METRICS=${METRICS:-retr stor concurrent login} LOGINS=${LOGINS:-100}
"$HERE/run_all.sh" wharfside=127.0.0.1:"$PORT" vsftpd=127.0.0.1:2111 proftpd=127.0.0.1:2112 \
  pure-ftpd=127.0.0.1:2113
