# Sourced by the benchmarks: start_dunst [log] starts dunst as the notification server on the
# session bus of DBUS_SESSION_BUS_ADDRESS and returns once it answers there; its process joins
# $pids, its output goes to the log (nowhere by default).
start_dunst() {
    dunst >"${1:-/dev/null}" 2>&1 &
    pids="$pids $!"
    for _ in $(seq 100); do
        gdbus call --session --dest org.freedesktop.Notifications \
            --object-path /org/freedesktop/Notifications \
            --method org.freedesktop.Notifications.GetServerInformation >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    echo "dunst did not answer on the session bus" >&2
    return 1
}
