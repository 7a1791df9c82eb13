#!/bin/sh
# SIGTERM (as at logout) ends the program with code 0 after removing its icon.
. "$(dirname "$0")/lib.sh"
start_configured
kill -TERM "$tarvemo_pid"
expect_exit 0
grep -q 'icon removed' "$work/tarvemo.log" || fail "the icon was not removed"
echo PASS
