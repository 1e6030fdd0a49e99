#!/usr/bin/env bash
# Usage: console_responsiveness.sh [SESSIONS=200] [SECONDS=10] [LIMIT_MS=50] [READ_PAUSE_MS=20]  -- the console (offscreen, server in the same process, Connections, Message Console and a spy open) while SESSIONS clients download without end; prints how long input posted to the connection list waited (median, p99, max); exit 0 when the max stays under LIMIT_MS
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
[ -d "$top/build" ] || cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$top/build" -j2 --target console_responsiveness >/dev/null
QT_QPA_PLATFORM=offscreen QT_NO_GLIB=1 exec "$top/build/bin/console_responsiveness" "$@"
