# Shared by the end-to-end tests that need the system bus (source after lib.sh): a private
# dbus-daemon standing in for it, and a scripted logind on it.

# Starts the bus and points DBUS_SYSTEM_BUS_ADDRESS at it.
start_system_bus() {
    command -v dbus-daemon >/dev/null || fail "dbus-daemon is not installed"
    dbus-daemon --session --nofork --nopidfile --print-address=1 \
        --address="unix:path=$work/system_bus" >"$work/system_bus.address" 2>"$work/system_bus.log" &
    pids="$pids $!"
    for _ in $(seq 100); do [ -s "$work/system_bus.address" ] && break; sleep 0.1; done
    [ -s "$work/system_bus.address" ] || { cat "$work/system_bus.log" >&2; fail "dbus-daemon did not start"; }
    DBUS_SYSTEM_BUS_ADDRESS=$(head -n 1 "$work/system_bus.address")
    export DBUS_SYSTEM_BUS_ADDRESS
}

# Starts the scripted logind, which suspends and wakes up when asked to (see suspend_machine).
start_logind() {
    [ -x /usr/bin/python3 ] || fail "/usr/bin/python3 is not installed"
    /usr/bin/python3 "$(dirname "$0")/../support/scripted_logind.py" >"$work/logind.out" 2>&1 &
    pids="$pids $!"
    for _ in $(seq 100); do grep -q '^ready$' "$work/logind.out" && break; sleep 0.1; done
    grep -q '^ready$' "$work/logind.out" || { cat "$work/logind.out" >&2; fail "the scripted logind did not start"; }
}

# logind announces a sleep, then the wake-up.
suspend_machine() {
    command -v dbus-send >/dev/null || fail "dbus-send is not installed"
    dbus-send --system --print-reply --dest=org.freedesktop.login1 /org/freedesktop/login1 \
        org.freedesktop.login1.Manager.Suspend boolean:false >/dev/null || fail "Suspend was refused"
}

# Starts the scripted NetworkManager in NetworkManager state $1 (20 disconnected, 70 connected).
start_network_manager() {
    mkfifo "$work/network_manager.in"
    /usr/bin/python3 "$(dirname "$0")/../support/scripted_network_manager.py" "$1" \
        <"$work/network_manager.in" >"$work/network_manager.out" 2>&1 &
    pids="$pids $!"
    exec 5>"$work/network_manager.in"
    for _ in $(seq 100); do grep -q '^ready$' "$work/network_manager.out" && break; sleep 0.1; done
    grep -q '^ready$' "$work/network_manager.out" \
        || { cat "$work/network_manager.out" >&2; fail "the scripted NetworkManager did not start"; }
}

# NetworkManager announces state $1.
set_network_state() {
    echo "$1" >&5
    for _ in $(seq 100); do grep -q "^state $1\$" "$work/network_manager.out" && return 0; sleep 0.1; done
    fail "the scripted NetworkManager did not take state $1"
}
