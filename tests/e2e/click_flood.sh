#!/bin/sh
# Clicks flooding in from the session bus start the mail program at most once a second: 30
# Activate calls on the program's tray item, then 30 ActionInvoked signals for its notice, each
# burst within one second, start it once or twice, and the program stays up.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/mail_account.sh"
. "$(dirname "$0")/scripted_server.sh"
start_session_bus no_services
. "$(dirname "$0")/sni.sh"

start_account_with_message 'Fl8-e2e-flood' 'Camille <camille@exemple.org>' Photos
client="$work/courrier"
make_counting_program "$client"
start_display
start_sni_tray
start_notification_server --capabilities body,actions
account_settings "$client"
start_tarvemo
wait_for_item
wait_for_notify_call 1
wait_for_log 1 'notice shown with id 1'

flood() {
    /usr/bin/python3 "$(dirname "$0")/bus_flood.py" "$@" || fail "the bus flood $1 failed"
}

# The mail program's starts once no new one came for a second (each start outlives its request).
settled_runs() {
    last=-1
    for _ in $(seq 20); do
        now=$(runs)
        [ "$now" -eq "$last" ] && break
        last=$now
        sleep 1
    done
    echo "$now"
}

# expect_starts <before> <what>: one or two starts since <before>.
expect_starts() {
    started=$(( $(settled_runs) - $1 ))
    echo "$2: the mail program started $started times"
    [ "$started" -ge 1 ] || { cat "$work/tarvemo.log" >&2; fail "$2 never started the mail program"; }
    [ "$started" -le 2 ] || fail "$2 started the mail program $started times"
    kill -0 "$tarvemo_pid" 2>/dev/null || fail "the program ended after $2"
}

flood activate "$item" 30
expect_starts 0 "30 Activate calls"

before=$(runs)
flood actions 1 30
wait_for_log 30 'action default on notice 1 is a click'
expect_starts "$before" "30 ActionInvoked signals"

grep -q 'mail program asked for again within a second: ignored' "$work/tarvemo.log" \
    || fail "the ignored requests were not logged"
echo PASS
