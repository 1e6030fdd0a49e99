#!/usr/bin/env bash
# Usage: directories_window.sh [DOMAINS=100] [USERS=100] [FILES=100000]  -- the console's Directories window (offscreen, SQLite) over DOMAINS domains of USERS users and a directory of FILES files: how long it takes to open, to show that directory in the file list and to sort it again; exit 0 when opening stays within 300 ms, showing within 2 s and re-sorting within 0.5 s. The refresh started from the tree runs under the same Refresh Status window that bench/refresh_responsiveness.sh times
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
[ -d "$top/build" ] || cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$top/build" -j2 --target directories_window_timing >/dev/null
QT_QPA_PLATFORM=offscreen QT_NO_GLIB=1 exec "$top/build/bin/directories_window_timing" "$@"
