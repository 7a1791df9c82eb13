#!/bin/sh
# The settings window through the screen-reader bus: the real binary with an empty settings file
# on a virtual display, its window walked by a script of this folder given as the argument
# (accessibility.py by default: page by page; password_typing.py: a password typed).
. "$(dirname "$0")/lib.sh"
walker=${1:-accessibility.py}
need_screen_reader_bus

start_display
# The session bus starts the screen-reader bus on demand.
start_session_bus
start_tray
(umask 077 && : > "$settings")
# No screen reader runs: the program is told to offer its controls anyway.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
# The first start welcomes the user in a message box, then opens the settings window.
start_tarvemo
"$python" "$(dirname "$0")/$walker" "$tarvemo_pid" || {
    cat "$work/tarvemo.log" >&2
    fail "$walker: the settings window is not usable with a screen reader and the keyboard"
}
# The screen-reader bus was started for this test's session bus: it ends with it.
