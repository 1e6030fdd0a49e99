#!/usr/bin/env bash
# Usage: refresh_responsiveness.sh [sqlite|postgresql] [DIRS=200] [FILES=100] [LIMIT_MS=50]  -- the console (offscreen) refreshes a host tree of DIRS directories with FILES files each while its Refresh Status window is open and takes a key press every 10 ms; prints how long the presses waited (median, p99, max), how late the timer fired and how busy the window thread was; exit 0 when every entry was added and the max stays under LIMIT_MS. PostgreSQL uses WHARFSIDE_TEST_PG (a role that may create databases)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
[ -d "$top/build" ] || cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$top/build" -j2 --target refresh_responsiveness >/dev/null
QT_QPA_PLATFORM=offscreen QT_NO_GLIB=1 exec "$top/build/bin/refresh_responsiveness" "$@"
