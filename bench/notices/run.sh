#!/bin/sh
# When the real program announces mail and failures, measured end to end: the program on Xvfb
# with the real StatusNotifier watcher and tray host, dunst as the notification server on a
# private session bus, and a local Dovecot; one account checked every minute, with the number
# of waiting messages on its icon.
#   bench/notices/run.sh <build> [protocols]     protocols: "imap pop3" (the default), imap, pop3
# Each row counts the Notify calls, the item's icon and tip and the CloseNotification calls, and
# times them from the bus (dbus-monitor --profile) and the debug log's time stamps:
#   1 a delivery into the Maildir, to its Notify call (IMAP: the IDLE connection hears of it);
#   2 three periodic checks with nothing new, with "N'annoncer que les nouveaux messages" off
#     and then on: the Notify calls of each check, timed from its start;
#   3 a restart with the option on: the Notify calls of the first check;
#   4 (IMAP) the mail read by another session 1 s after its notice, then 6 s after: the count on
#     the icon and the notice withdrawn, timed from the STORE;
#   5 a restart with a wrong password, then a check by hand (the item's SecondaryActivate): the
#     icon marked and the tip naming the account and the reason, timed from that check's start;
#   6 the right password typed again in the settings window and saved: mark and reason gone,
#     timed from the start of the check that follows.
# About 7 minutes a protocol, mostly waiting for the periodic checks. Timed: run it under the
# build lock, with nothing else running.
set -eu
build=$(cd "${1:?build folder}" && pwd)
protocols=${2:-imap pop3}
here=$(cd "$(dirname "$0")" && pwd)
export TARVEMO="$build/tarvemo" WRITE_SETTINGS="$build/tests/e2e/write_settings"
. "$here/../../tests/e2e/lib.sh"
. "$here/../dunst.sh"
. "$here/../real_program.sh"
. "$here/../../tests/e2e/sni.sh"
python=/usr/bin/python3
[ -x "$python" ] || fail "$python is not installed"

deliveries=0
: >"$work/table"

# row <row> <expected> <counted> <time>: a line of the table printed at the end.
row() {
    printf '%s\t%s\t%s\t%s\n' "$1" "$2" "$3" "$4" >>"$work/table"
    echo "$1: $3; $4"
}

# settings <option on or off> [password]: one account on the server of $protocol, checked every
# minute, its count on the icon.
settings() {
    bench_accounts 1 "$server" 05=1 "09=$login" "10=${2:-$password}" \
        "NouveauxSeulement=$1" NombreSurIcone=Oui
}

# Starts the program and waits for its item and the end of its first check.
launch() {
    start_tarvemo
    wait_for_item
    wait_for_log_lines 'check done:' 30 1
}

ms() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", (b - a) * 1000 }'; }

# count_between <from> <to> <file of times>: how many times lie after the one, up to the other.
count_between() {
    awk -v a="$1" -v b="$2" '$1 > a && $1 <= b { n++ } END { print n + 0 }' "$3"
}

# The start of each check of every account, in the debug log of the running program.
check_starts() { log_times 'checking account 1' >"$work/starts"; }

# next_signal <member> <time>: the time of the first such call or signal on the bus
# after the given time, waiting for it up to 5 seconds; nothing when none came.
next_signal() {
    for _ in $(seq 50); do
        bus_times "$1" >"$work/signals"
        at=$(first_after "$2" "$work/signals")
        [ -n "$at" ] && { echo "$at"; return 0; }
        sleep 0.1
    done
}

now() { day_time "$(date +%s.%N)"; }

tip() { item_property ToolTip; }
icon() { item_property IconPixmap | md5sum | cut -c1-32; }

# periodic_checks <option>: three periodic checks after the first and whatever pushed checks
# came before them; the Notify calls of each, from its start to the next one's.
periodic_checks() {
    earlier=$(grep -c 'check done:' "$work/tarvemo.log")
    wait_for_log_lines 'checking account 1' 240 4
    wait_for_log_lines 'check done:' 30 $((earlier + 3))
    sleep 2
    check_starts
    dones
    bus_times Notify >"$work/notify-times"
    counts="" times=""
    for n in 2 3 4; do
        from=$(sed -n "${n}p" "$work/starts")
        to=$(sed -n "$((n + 1))p" "$work/starts")
        counts="$counts $(count_between "$from" "${to:-$(now)}" "$work/notify-times")"
        notice=$(first_after "$from" "$work/notify-times")
        done_at=$(first_after "$from" "$work/dones")
        times="$times $(ms "$from" "${notice:-$done_at}")"
    done
    total=$(echo $counts | awk '{ for (i = 1; i <= NF; i++) n += $i } END { print n + 0 }')
    if [ "$1" = Oui ]; then
        row "2. three periodic checks, nothing new, option on" "0 Notify" \
            "$total Notify (a check:$counts)" "check start to check done:$times ms"
    else
        row "2. three periodic checks, nothing new, option off" "3 Notify, 1 a check" \
            "$total Notify (a check:$counts)" "check start to Notify:$times ms"
    fi
}

# The end of each check, pushed ones included.
dones() { log_times 'check done:' >"$work/dones"; }

# A message delivered to the account once its IDLE connection waits; the time it landed in
# $delivered. New mail brings a check forward at most once in 5 s, the first check's included.
delivery() {
    wait_for_log_lines 'S: + idling' 30 1
    sleep 7
    deliveries=$((deliveries + 1))
    delivered=$(day_time "$(deliver "$login" "$deliveries")")
}

new_mail() {
    delivery
    notice=$(next_signal Notify "$delivered")
    sleep 3
    bus_times Notify >"$work/notify-times"
    row "1. delivery into Maildir/new" "1 Notify" \
        "$(count_between "$delivered" "$(now)" "$work/notify-times") Notify" \
        "delivery to Notify: $(ms "$delivered" "${notice:-$delivered}") ms"
    [ -n "$notice" ] || fail "no notice for the delivery"
}

# Another IMAP session marks every message of the account \Seen; prints the time it sent the
# STORE.
mark_all_seen() {
    "$python" - "$port" "$login" "$password" <<'EOF'
import imaplib, sys, time
session = imaplib.IMAP4("127.0.0.1", int(sys.argv[1]))
session.login(sys.argv[2], sys.argv[3])
session.select("INBOX")
sent = time.time()
session.store("1:*", "+FLAGS", "(\\Seen)")
session.logout()
print("%.6f" % sent)
EOF
}

# read_elsewhere <seconds>: the notice of a delivery shown, then, that many seconds later, every
# message marked \Seen by another IMAP session. Pushed checks come at least 5 s apart: the
# change waits for that spacing when it follows the delivery's check sooner.
read_elsewhere() {
    delivery
    next_signal Notify "$delivered" | grep -q . || fail "no notice for the delivery"
    sleep "$1"
    icon_before=$(icon)
    tip_before=$(tip)
    stored=$(day_time "$(mark_all_seen)")
    icon_at=$(next_signal NewIcon "$stored")
    tip_at=$(next_signal NewToolTip "$stored")
    closed_at=$(next_signal CloseNotification "$stored")
    sleep 1
    bus_times CloseNotification >"$work/closings"
    changed=no
    [ "$(icon)" != "$icon_before" ] && changed=yes
    tip_changed=no
    [ "$(tip)" != "$tip_before" ] && tip_changed=yes
    row "4. read elsewhere (STORE +FLAGS \\Seen) $1 s after the notice" "count on the icon follows, notice withdrawn, within 2 s" \
        "icon changed: $changed, tip changed: $tip_changed, CloseNotification: $(count_between "$stored" "$(now)" "$work/closings")" \
        "STORE to NewIcon: $(ms "$stored" "${icon_at:-$stored}") ms, to NewToolTip: $(ms "$stored" "${tip_at:-$stored}") ms, to CloseNotification: $(ms "$stored" "${closed_at:-$stored}") ms"
}

wrong_password() {
    clean_icon=$(icon)
    stop_tarvemo
    settings Oui faux
    launch
    sleep 0.5
    icon_after_one=$(icon)
    marked_after_one=no
    tip | grep -q "$reason" && marked_after_one=yes
    item_call SecondaryActivate 10 10
    wait_for_log_lines 'check done:' 30 2
    check_starts
    dones
    second=$(sed -n 2p "$work/starts")
    tip_at=$(next_signal NewToolTip "$second")
    sleep 0.5
    named=no
    tip | grep -q "'Tarvemo pour', 'ThunderBird\\\\n$reason')" && named=yes
    marked=no
    [ "$(icon)" != "$icon_after_one" ] && marked=yes
    row "5. wrong password, restart, check by hand" "mark and reason after the second failed check, not the first" \
        "after one: reason in tip: $marked_after_one; after two: reason in tip: $named, icon marked: $marked" \
        "second check start to check done: $(ms "$second" "$(sed -n 2p "$work/dones")") ms, to NewToolTip: $(ms "$second" "${tip_at:-$second}") ms"
}

# The password typed again in the settings window (its page of the account, "Mot de passe :"),
# then "Enregistrer": the check that follows the window clears the mark.
password_fixed() {
    checks=$(grep -c 'checking account 1' "$work/tarvemo.log")
    menu_call Event 3 clicked '<0>' 0 >/dev/null || fail "the click on Réglages failed"
    for _ in $(seq 50); do
        window=$(xdotool search --onlyvisible --classname tarvemo 2>/dev/null | head -n 1)
        [ -n "$window" ] && break
        sleep 0.1
    done
    [ -n "$window" ] || fail "the settings window did not open"
    xdotool windowfocus --sync "$window" key alt+1 alt+m ctrl+a
    xdotool type "$password"
    saved=$(now)
    xdotool key alt+e
    wait_for_log_lines 'checking account 1' 30 $((checks + 1))
    wait_for_log_lines 'check done:' 30 $((checks + 1))
    check_starts
    start=$(sed -n "$((checks + 1))p" "$work/starts")
    tip_at=$(next_signal NewToolTip "$start")
    sleep 0.5
    named=no
    tip | grep -q "$reason" && named=yes
    same=no
    [ "$(icon)" = "$clean_icon" ] && same=yes
    row "6. password typed again in the settings window, saved" "mark and reason gone" \
        "reason in tip: $named, icon as before the failures: $same" \
        "check start to NewToolTip: $(ms "$start" "${tip_at:-$start}") ms (save to check start: $(ms "$saved" "$start") ms)"
}

# measure <protocol>: the rows of one account of that protocol.
measure() {
    protocol=$1
    case $protocol in
    imap) login=bench1 server="imap://127.0.0.1:$port" ;;
    pop3) login=bench2 server="127.0.0.1:$pop3_port" ;;
    *) fail "unknown protocol $protocol: imap or pop3" ;;
    esac
    reason="Bench1 : mot de passe refusé par le serveur"
    echo "--- $protocol"
    printf '%s\t\t\t\n' "$protocol" >>"$work/table"
    settings Non
    launch
    periodic_checks Non
    stop_tarvemo
    settings Oui
    launch
    if [ "$protocol" = imap ]; then new_mail; fi
    periodic_checks Oui
    restart_first_check
    if [ "$protocol" = imap ]; then
        read_elsewhere 1
        read_elsewhere 6
    fi
    wrong_password
    password_fixed
    stop_tarvemo
}

restart_first_check() {
    stop_tarvemo
    launch
    sleep 2
    check_starts
    dones
    bus_times Notify >"$work/notify-times"
    from=$(head -n 1 "$work/starts")
    row "3. restart, option on" "0 Notify at the first check" \
        "$(count_between "$from" "$(now)" "$work/notify-times") Notify" \
        "first check start to check done: $(ms "$from" "$(head -n 1 "$work/dones")") ms"
}

start_bench_server 2
start_desktop start_sni_tray
for protocol in $protocols; do measure "$protocol"; done
echo "one account a protocol, checked every minute, on $(nproc) cores; times from dbus-monitor --profile and the debug log"
echo
echo "| row | expected | counted | time |"
echo "|---|---|---|---|"
awk -F '\t' '$2 == "" { print "| **" $1 "** | | | |"; next } { print "| " $1 " | " $2 " | " $3 " | " $4 " |" }' "$work/table"
