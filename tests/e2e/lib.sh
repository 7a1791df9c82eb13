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
unset WAYLAND_DISPLAY SESSION_MANAGER DBUS_SESSION_BUS_ADDRESS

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

# A private session bus, gone with the test; with "no_services" it starts no service on demand
# (a copy of the session configuration without the standard service folders).
start_session_bus() {
    command -v dbus-daemon >/dev/null || fail "dbus-daemon is not installed"
    config="--session"
    if [ "${1:-}" = no_services ]; then
        grep -v '<standard_session_servicedirs' /usr/share/dbus-1/session.conf >"$work/session-bus.conf"
        config="--config-file=$work/session-bus.conf"
    fi
    dbus-daemon "$config" --fork --print-address=1 --print-pid=1 >"$work/session-bus" \
        || fail "the session bus did not start"
    DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p "$work/session-bus")
    pids="$pids $(sed -n 2p "$work/session-bus")"
    export DBUS_SESSION_BUS_ADDRESS
}
