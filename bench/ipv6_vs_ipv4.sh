#!/usr/bin/env bash
# Usage: [REPS=3 PORT=2104] ipv6_vs_ipv4.sh  -- the RETR, STOR and 50-client figures of one Wharfside instance reached over 127.0.0.1 and over ::1, interleaved in the same run (run bench/setup.sh once first); writes results/<stamp>/{raw.tsv,summary.md} like run_all.sh
set -euo pipefail
cd "$(dirname "$0")"
PORT=${PORT:-2104}
python3 -c 'import socket; socket.socket(socket.AF_INET6).bind(("::1", 0))' 2>/dev/null \
  || { echo "FAIL: this host cannot bind ::1: no IPv6 to compare" >&2; exit 1; }
./setup_wharfside.sh "$PORT" >/dev/null
trap './setup_wharfside.sh stop >/dev/null' EXIT
# One server, two families: the same data, the same process, only the socket family differs.
CEIL=0 METRICS="retr stor concurrent" ./run_all.sh "ipv4=127.0.0.1:$PORT" "ipv6=::1:$PORT"
