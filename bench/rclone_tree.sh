#!/usr/bin/env bash
# Usage: rclone_tree.sh HOST PORT USER PASS  -- mirror_tree.sh with rclone sync instead of lftp mirror
TOOL=rclone exec "$(dirname "$0")/mirror_tree.sh" "$@"
