# Shared set-up of the end-to-end tests: a private home, a virtual X display with a tray host,
# and the real tarvemo binary started in it.
set -eu

fail() { echo "FAIL: $*" >&2; exit 1; }

for tool in Xvfb trayer xdotool xwininfo; do
    command -v "$tool" >/dev/null || fail "$tool is not installed"
done

TARVEMO=${TARVEMO:?path of the tarvemo binary}
WRITE_SETTINGS=${WRITE_SETTINGS:?path of the write_settings tool}
work=$(mktemp -d)
pids=""
cleanup() {
    for pid in $pids; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
[ -z "${KEEP:-}" ] || trap "echo work=$work" EXIT

export HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_DATA_HOME="$work/home/data"
export XDG_RUNTIME_DIR="$work/runtime" XDG_CACHE_HOME="$work/home/cache"
mkdir -p "$XDG_CONFIG_HOME/Molvane" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=xcb LANG=C.UTF-8 LC_ALL=C.UTF-8 QT_FORCE_STDERR_LOGGING=1
unset WAYLAND_DISPLAY SESSION_MANAGER
# No session bus unless a test starts one: without an address the D-Bus library would start a
# bus of its own for the display, where every installed notification server can be started.
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-session-bus"

settings="$XDG_CONFIG_HOME/Molvane/Tarvemo.conf"

start_display() {
    exec 3>"$work/display"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
    pids="$pids $!"
    exec 3>&-
    for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
    [ -s "$work/display" ] || fail "Xvfb did not start"
    export DISPLAY=":$(cat "$work/display")"
}

start_tray() {
    trayer --edge bottom --align right --SetDockType true --SetPartialStrut true --expand true \
        --width 10 --height 30 >"$work/trayer.log" 2>&1 &
    pids="$pids $!"
    sleep 0.5
}

# Starts tarvemo with debug output in $work/tarvemo.log; its pid in $tarvemo_pid.
start_tarvemo() {
    QT_LOGGING_RULES="tarvemo.*=true" "$TARVEMO" >"$work/tarvemo.log" 2>&1 &
    tarvemo_pid=$!
    pids="$pids $tarvemo_pid"
}

# A settings file of a configured program: the given values on top of a complete set-up with
# no account watched.
write_settings() {
    (umask 077 && : > "$settings")
    "$WRITE_SETTINGS" 02=ThunderBird 03= 04= 05=5 06=aucunealerte 07= 20=arzrjyk 21=lfjkdgs \
        22=juntrev 23=Rien "$@" || fail "cannot write the settings"
}

# The visible window of the tray icon (the small one) in $icon; false while there is none.
find_icon() {
    for window in $(xdotool search --onlyvisible --classname tarvemo 2>/dev/null); do
        size=$(xwininfo -id "$window" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w * h }')
        if [ "$size" -le 4096 ]; then icon=$window; return 0; fi
    done
    return 1
}

# Waits for the tray icon to dock; its window in $icon.
wait_for_icon() {
    for _ in $(seq 100); do
        find_icon && return 0
        sleep 0.1
    done
    cat "$work/tarvemo.log" >&2
    fail "the tray icon did not appear"
}

# Qt's balloon: the program's large visible window, in $balloon once it shows.
wait_for_balloon() {
    balloon=""
    for _ in $(seq 50); do
        for window in $(xdotool search --onlyvisible --classname tarvemo 2>/dev/null); do
            size=$(xwininfo -id "$window" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w * h }')
            [ "$size" -gt 4096 ] && balloon=$window
        done
        [ -n "$balloon" ] && return 0
        sleep 0.1
    done
    fail "the balloon window was not found"
}

# click_balloon <button>: a click on the balloon's text.
click_balloon() {
    height=$(xwininfo -id "$balloon" | awk '/Height:/ { print $2 }')
    xdotool mousemove --window "$balloon" 20 $(( height / 2 + 5 )) click "$1"
}

# wait_for_log <count> <text>: the debug log holds the text at least that many times.
wait_for_log() {
    for _ in $(seq 300); do
        [ "$(grep -c "$2" "$work/tarvemo.log")" -ge "$1" ] && return 0
        sleep 0.1
    done
    cat "$work/tarvemo.log" >&2
    fail "the log does not show '$2' $1 times"
}

# Waits for tarvemo to end and checks its exit code.
expect_exit() {
    code=0
    for _ in $(seq 100); do kill -0 "$tarvemo_pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$tarvemo_pid" 2>/dev/null && fail "tarvemo did not end"
    wait "$tarvemo_pid" || code=$?
    [ "$code" -eq "$1" ] || fail "exit code $code, expected $1"
}

# The usual start: a display with a tray host, a configured store, and the program docked.
start_configured() {
    start_display
    start_tray
    write_settings "$@"
    start_tarvemo
    wait_for_icon
}

# Waits up to $2 seconds for at least $3 lines of tarvemo's log that match $1.
wait_for_log_lines() {
    for _ in $(seq $(( $2 * 10 ))); do
        [ "$(grep -c "$1" "$work/tarvemo.log")" -ge "$3" ] && return 0
        sleep 0.1
    done
    cat "$work/tarvemo.log" >&2
    fail "expected $3 lines with '$1' within $2 s"
}

# Opens the tray icon's menu with a right click and waits until the program has shown it.
open_menu() {
    xdotool mousemove --window "$icon" 4 4 click 3
    for _ in $(seq 50); do grep -q 'menu shown' "$work/tarvemo.log" && break; sleep 0.1; done
    grep -q 'menu shown' "$work/tarvemo.log" || { cat "$work/tarvemo.log" >&2; fail "the menu did not open"; }
}

# Chooses "Quitter" in the open menu (the last item: Up from no selection lands on it) and
# expects the program to end with code 0.
choose_quit() {
    sleep 0.3
    xdotool key Up Return
    expect_exit 0
}

# A private session bus, stopped at clean-up. With "no_services" the bus starts nothing on demand
# (the session configuration without its standard service folders).
start_session_bus() {
    command -v dbus-daemon >/dev/null || fail "dbus-daemon is not installed"
    bus_config=/usr/share/dbus-1/session.conf
    if [ "${1:-}" = no_services ]; then
        sed '/<standard_session_servicedirs *\/>/d' "$bus_config" >"$work/session-no-services.conf"
        bus_config="$work/session-no-services.conf"
    fi
    dbus-daemon --config-file="$bus_config" --fork --print-address=1 --print-pid=1 \
        >"$work/bus" || fail "dbus-daemon did not start"
    pids="$pids $(sed -n 2p "$work/bus")"
    DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p "$work/bus")
    export DBUS_SESSION_BUS_ADDRESS
}

# A window manager whose work area is the screen less a panel 30 pixels high along the bottom,
# as a desktop with a bottom taskbar has it.
start_bottom_panel() {
    openbox --sm-disable >"$work/openbox.log" 2>&1 &
    pids="$pids $!"
    for _ in $(seq 100); do xprop -root _NET_WORKAREA 2>/dev/null | grep -q CARDINAL && break; sleep 0.05; done
    xprop -root -f _NET_WORKAREA 32cccc -set _NET_WORKAREA '0, 0, 1024, 738'
    xprop -root _NET_WORKAREA | grep -q '= 0, 0, 1024, 738$' || fail "cannot set the work area"
}

# What a test of the screen-reader bus needs; the distribution's Python, which the
# python3-pyatspi package serves, in $python.
need_screen_reader_bus() {
    python=/usr/bin/python3
    [ -x "$python" ] || fail "$python is not installed"
    "$python" -c 'import pyatspi' 2>/dev/null || fail "python3-pyatspi is not installed"
    [ -x /usr/libexec/at-spi-bus-launcher ] || fail "at-spi2-core is not installed"
}
