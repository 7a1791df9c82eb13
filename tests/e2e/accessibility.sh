#!/bin/sh
# The settings window through the screen-reader bus: the real binary with an empty settings file
# on a virtual display, its window walked page by page by accessibility.py.
. "$(dirname "$0")/lib.sh"
# The distribution's Python, which the python3-pyatspi package serves.
python=/usr/bin/python3
[ -x "$python" ] || fail "$python is not installed"
"$python" -c 'import pyatspi' 2>/dev/null || fail "python3-pyatspi is not installed"
[ -x /usr/libexec/at-spi-bus-launcher ] || fail "at-spi2-core is not installed"

start_display
# The session bus starts the screen-reader bus on demand.
start_session_bus
start_tray
(umask 077 && : > "$settings")
# No screen reader runs: the program is told to offer its controls anyway.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
# The first start welcomes the user in a message box, then opens the settings window.
start_tarvemo
"$python" "$(dirname "$0")/accessibility.py" "$tarvemo_pid" || {
    cat "$work/tarvemo.log" >&2
    fail "the settings window is not usable with a screen reader and the keyboard"
}
# The screen-reader bus was started for this test's session bus: it ends with it.
