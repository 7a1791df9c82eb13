#!/bin/sh
# A second start in the same session, as the menu entry makes it, ends at once with code 0 and
# no icon of its own; the running program opens its settings window, so that a keyboard alone
# can reach them where the tray icon cannot be.
. "$(dirname "$0")/lib.sh"
start_configured
first=$tarvemo_pid
windows_before=$(xdotool search --onlyvisible --classname tarvemo | wc -l)

# The settings window of 283 x 209, visible: its id.
settings_window() {
    for window in $(xdotool search --onlyvisible --name '^Tarvemo$' 2>/dev/null); do
        xwininfo -id "$window" 2>/dev/null | grep -q 'Width: 283' && echo "$window"
    done | head -n 1
}
[ -z "$(settings_window)" ] || fail "the settings window showed before the second start"

start_tarvemo
expect_exit 0
for _ in $(seq 50); do [ -n "$(settings_window)" ] && break; sleep 0.1; done
window=$(settings_window)
[ -n "$window" ] || fail "the running program did not open its settings window"
[ "$(xdotool getwindowpid "$window")" = "$first" ] || fail "the settings window is not the first program's"
[ "$(xdotool search --onlyvisible --classname tarvemo | wc -l)" -eq $((windows_before + 1)) ] \
    || fail "the second start showed more than the settings window"
kill -0 "$first" || fail "the first instance ended"

# Another start while the window is open changes nothing more.
start_tarvemo
expect_exit 0
[ "$(xdotool search --onlyvisible --classname tarvemo | wc -l)" -eq $((windows_before + 1)) ] \
    || fail "a third start showed another window"
echo PASS
