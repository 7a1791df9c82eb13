#!/bin/sh
# Qt's own balloon, shown through the program's tray host on a real X display with a tray,
# holds the sender and subject as plain text: markup in them shows as its characters.
. "$(dirname "$0")/lib.sh"
probe="$(dirname "$WRITE_SETTINGS")/balloon_plain_text_probe"
[ -x "$probe" ] || fail "$probe is not built"
start_display
start_tray
"$probe" || fail "the balloon did not show its text literally"
echo PASS
