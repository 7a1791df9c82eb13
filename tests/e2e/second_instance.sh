#!/bin/sh
# A second start in the same session ends at once with code 0: no window, no icon, no message.
. "$(dirname "$0")/lib.sh"
start_configured
first=$tarvemo_pid
windows_before=$(xdotool search --onlyvisible --classname tarvemo | wc -l)

start_tarvemo
expect_exit 0
[ "$(xdotool search --onlyvisible --classname tarvemo | wc -l)" -eq "$windows_before" ] \
    || fail "the second instance showed a window"
kill -0 "$first" || fail "the first instance ended"
echo PASS
