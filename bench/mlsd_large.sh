#!/usr/bin/env bash
# Usage: mlsd_large.sh HOST PORT USER PASS  -- list_large.sh with MLSD of the 10,000-entry folder, reported as mlsd_ms so one run can hold both commands
set -euo pipefail
"$(dirname "$0")/list_large.sh" "$1" "$2" "$3" "$4" many 10000 20 MLSD | sed 's/\blist_ms=/mlsd_ms=/'
