#!/usr/bin/env bash
# Usage: users_window.sh [DOMAINS=100] [USERS=1000]  -- the console's "Users" window (offscreen, SQLite) over DOMAINS domains of USERS users each (100,000 by default): how long it takes to open and to sort by each column and back; exit 0 when opening stays within 2 s and every sort within 0.5 s
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
[ -d "$top/build" ] || cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$top/build" -j2 --target users_window_timing >/dev/null
QT_QPA_PLATFORM=offscreen QT_NO_GLIB=1 exec "$top/build/bin/users_window_timing" "$@"
