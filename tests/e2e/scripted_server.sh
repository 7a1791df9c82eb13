# Shared by the end-to-end tests of desktop notices (source after lib.sh): the scripted
# notification server of tests/support on the session bus, and a mail program that counts its
# starts.

# start_notification_server [--silent] [--capabilities LIST]: records every Notify call as one
# JSON line in $work/notify.jsonl.
start_notification_server() {
    [ -x /usr/bin/python3 ] || fail "/usr/bin/python3 is not installed"
    /usr/bin/python3 "$(dirname "$0")/../support/notification_server.py" \
        --record "$work/notify.jsonl" "$@" >"$work/server.out" 2>"$work/server.log" &
    pids="$pids $!"
    for _ in $(seq 100); do grep -q ready "$work/server.out" && break; sleep 0.1; done
    grep -q ready "$work/server.out" || { cat "$work/server.log" >&2; fail "no notification server"; }
}

# make_counting_program <path>: a mail program that adds a line to $work/client.runs at each start.
make_counting_program() {
    printf '#!/bin/sh\necho ran >> "%s"\n' "$work/client.runs" >"$1"
    chmod 755 "$1"
}

runs() { [ -f "$work/client.runs" ] && wc -l <"$work/client.runs" || echo 0; }

# server_signal <method> <arguments>: makes the scripted server send one of its own signals.
server_signal() {
    gdbus call --session --dest org.freedesktop.Notifications \
        --object-path /org/freedesktop/Notifications --method "net.tarvemo.TestServer.$1" \
        "$2" "$3" >/dev/null || fail "the notification server did not take $1"
}

# The number of Notify calls the server has recorded.
notify_calls() { [ -f "$work/notify.jsonl" ] && wc -l <"$work/notify.jsonl" || echo 0; }

wait_for_notify_call() {
    for _ in $(seq 300); do [ "$(notify_calls)" -ge "$1" ] && return 0; sleep 0.1; done
    cat "$work/tarvemo.log" >&2
    fail "the notification server got no notice $1"
}
