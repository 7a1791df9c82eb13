# Shared by the end-to-end tests of the D-Bus tray (source after lib.sh and start_session_bus):
# the real StatusNotifier watcher and a real tray host, and the program's item read over the bus.
for tool in status-notifier-watcher gtk-sni-tray-standalone gdbus dbus-monitor; do
    command -v "$tool" >/dev/null || fail "$tool is not installed"
done

watcher_call() {
    gdbus call --session --dest org.kde.StatusNotifierWatcher \
        --object-path /StatusNotifierWatcher --method "$@" 2>/dev/null
}

# Starts the watcher and a tray host on the X display; sets $watcher_pid and $host_pid.
start_sni_tray() {
    status-notifier-watcher >>"$work/watcher.log" 2>&1 &
    watcher_pid=$!
    pids="$pids $watcher_pid"
    gtk-sni-tray-standalone --bottom >>"$work/sni-host.log" 2>&1 &
    host_pid=$!
    pids="$pids $host_pid"
    for _ in $(seq 200); do
        watcher_call org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierWatcher \
            IsStatusNotifierHostRegistered | grep -q true && return 0
        sleep 0.1
    done
    cat "$work/watcher.log" "$work/sni-host.log" >&2
    fail "the tray host did not register with the watcher"
}

stop_sni_tray() {
    kill "$host_pid" "$watcher_pid"
    wait "$host_pid" "$watcher_pid" 2>/dev/null || true
}

# Waits until the watcher lists the item of the running program; sets $item to its bus name.
wait_for_item() {
    for _ in $(seq 300); do
        item=$(watcher_call org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierWatcher \
            RegisteredStatusNotifierItems | grep -o "org\.kde\.StatusNotifierItem-$tarvemo_pid-[0-9]*" | head -n 1)
        [ -n "$item" ] && return 0
        sleep 0.1
    done
    cat "$work/tarvemo.log" >&2
    fail "the item did not register with the watcher"
}

# item_property NAME: the item's property as gdbus prints it.
item_property() {
    gdbus call --session --dest "$item" --object-path /StatusNotifierItem \
        --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierItem "$1"
}

# item_call METHOD ARGS...
item_call() {
    gdbus call --session --dest "$item" --object-path /StatusNotifierItem \
        --method "org.kde.StatusNotifierItem.$1" -- "$2" "$3" >/dev/null || fail "$1 failed"
}

# menu_call METHOD ARGS...
menu_call() {
    method=$1
    shift
    gdbus call --session --dest "$item" --object-path /MenuBar \
        --method "com.canonical.dbusmenu.$method" -- "$@"
}

# Records the bus traffic to and from the item and the watcher in $work/monitor.log.
start_monitor() {
    dbus-monitor --session "interface='org.kde.StatusNotifierItem'" \
        "interface='org.kde.StatusNotifierWatcher'" "interface='com.canonical.dbusmenu'" \
        >"$work/monitor.log" 2>&1 &
    pids="$pids $!"
    # The monitor says first that it took its place on the bus.
    for _ in $(seq 100); do [ -s "$work/monitor.log" ] && return 0; sleep 0.1; done
    fail "dbus-monitor did not start"
}
