#!/bin/sh
# The real program watching IMAP accounts on a local Dovecot, on Xvfb with a tray host, a
# private session bus and dunst as the notification server:
#   bench/imap/run.sh <build> push [deliveries]   delivery into the Maildir to the notice
#   bench/imap/run.sh <build> memory [runs]       resident memory, three IDLE connections or none
#   bench/imap/run.sh <build> idle [seconds]      system calls with three IDLE connections
# push: one account; each message is written into the Maildir (tmp/, then moved into new/) and
# timed to the Notify call on the bus (dbus-monitor's time stamp); 20 deliveries by default,
# 7 s apart, as the program brings at most one check in 5 s forward. The time splits into the
# server's share (delivery to the program hearing of it while idling) and the program's (from
# then to the Notify call); the logins Dovecot logged during the deliveries, per delivery, are
# the logins per pushed check. Timed: run it under the build lock. memory: three accounts on a server with IDLE against the same three on a server
# without it (polled, no connection left open), 3 runs each by default. idle: three accounts,
# no debug log, strace -f over 600 s by default once the connections idle.
set -eu
build=$(cd "${1:?build folder}" && pwd)
part=${2:?push, memory or idle}
here=$(cd "$(dirname "$0")" && pwd)
export TARVEMO="$build/tarvemo" WRITE_SETTINGS="$build/tests/e2e/write_settings"
. "$here/../../tests/e2e/lib.sh"
. "$here/../dunst.sh"
. "$here/../real_program.sh"
for tool in strace ss; do
    command -v "$tool" >/dev/null || fail "$tool is not installed"
done

logins() { grep -c 'Login: user=' "$server_log" || true; }

# imap_accounts: the settings watching bench1 to bench$accounts on the server, checked every 15
# minutes, so that no periodic check falls in a measure.
imap_accounts() {
    bench_accounts "$accounts" "imap://127.0.0.1:$port" 05=15
}

# The program's connections to the IMAP server.
connections() {
    ss -tnpH state established "dport = :$port" | grep -c "pid=$tarvemo_pid," || true
}

wait_for_connections() {
    for _ in $(seq 300); do [ "$(connections)" -eq "$1" ] && return 0; sleep 0.1; done
    cat "$work/tarvemo.log" >&2
    fail "$(connections) connections to the server, not $1"
}

push() {
    deliveries=${1:-20}
    accounts=1
    start_bench_server 1
    start_desktop start_tray
    imap_accounts
    start_tarvemo
    wait_for_icon
    wait_for_log 1 'S: + idling'
    wait_for_log 1 'check done:'
    : >"$work/latencies"
    logins_before=$(logins)
    for n in $(seq "$deliveries"); do
        sleep 7
        before=$(notices)
        delivered=$(deliver bench1 "$n")
        for _ in $(seq 100); do [ "$(notices)" -gt "$before" ] && break; sleep 0.05; done
        [ "$(notices)" -gt "$before" ] || { cat "$work/tarvemo.log" >&2; fail "no notice for delivery $n"; }
        awk '$NF == "Notify" { print $2 }' "$work/bus.log" >"$work/notice-times"
        log_times 'push: new mail announced' >"$work/announce-times"
        log_times 'check done:' >"$work/done-times"
        day=$(day_time "$delivered")
        notice=$(first_after "$delivered" "$work/notice-times")
        announced=$(first_after "$day" "$work/announce-times")
        done_at=$(first_after "$announced" "$work/done-times")
        echo "$delivered $notice $day $announced $done_at" | awk '{
            printf "%.1f %.1f %.1f %.1f %.1f\n", ($2 - $1) * 1000, ($4 - $3) * 1000, ($5 - $4) * 1000,
                ($2 - $1) * 1000 - ($5 - $3) * 1000, ($2 - $1) * 1000 - ($4 - $3) * 1000 }' \
            >>"$work/latencies"
        echo "delivery $n: $(tail -n 1 "$work/latencies" | awk '{ print $1 " ms" }')"
    done
    grep -q "Vous avez $((deliveries + 1)) messages" "$work/tarvemo.log" \
        || fail "the last notice does not count every message"
    sleep 1
    logins_during=$(($(logins) - logins_before))
    echo "deliveries: $deliveries, 7 s apart, one account on $(nproc) cores"
    echo "logins per pushed check: $(awk -v l="$logins_during" -v d="$deliveries" 'BEGIN { printf "%.2f", l / d }')" \
        "($logins_during logins in Dovecot's log over $deliveries deliveries)"
    for column in 1 2 5 3 4; do
        echo "$(echo "delivery to Notify call|server's share: delivery to the IDLE notice|notice to check done (check)|check done to Notify call|program's share: IDLE notice to Notify call" \
            | cut -d'|' -f$column): median $(awk -v c=$column '{ print $c }' "$work/latencies" | median) ms," \
            "max $(awk -v c=$column '{ print $c }' "$work/latencies" | sort -n | tail -n 1) ms"
    done
}

# resident <pid>: VmRSS and RssAnon in KiB.
resident() {
    awk '/^VmRSS:/ { r = $2 } /^RssAnon:/ { a = $2 } END { print r, a }' "/proc/$1/status"
}

memory() {
    runs=${1:-3}
    accounts=3
    start_desktop start_tray
    for kind in idle polled; do
        : >"$work/memory-$kind"
        for _ in $(seq "$runs"); do
            if [ "$kind" = idle ]; then start_bench_server 3; else start_bench_server 3 --without-idle; fi
            imap_accounts
            start_tarvemo
            wait_for_icon
            wait_for_log 1 'check done:'
            if [ "$kind" = idle ]; then
                wait_for_log 3 'S: + idling'
            else
                wait_for_log 3 'push: the server offers no IDLE'
            fi
            wait_for_connections $([ "$kind" = idle ] && echo 3 || echo 0)
            # The notice is drawn and the check's sockets are gone by then.
            sleep 10
            resident "$tarvemo_pid" >>"$work/memory-$kind"
            stop_tarvemo
            stop_bench_server
        done
        echo "$kind: VmRSS $(awk '{ print $1 }' "$work/memory-$kind" | tr '\n' ' ')KiB, median" \
            "$(awk '{ print $1 }' "$work/memory-$kind" | median) KiB; RssAnon median" \
            "$(awk '{ print $2 }' "$work/memory-$kind" | median) KiB"
    done
    for column in 1 2; do
        idle=$(awk -v c=$column '{ print $c }' "$work/memory-idle" | median)
        polled=$(awk -v c=$column '{ print $c }' "$work/memory-polled" | median)
        echo "$(echo VmRSS RssAnon | cut -d' ' -f$column) with three IDLE connections - none:" \
            "$((${idle%.*} - ${polled%.*})) KiB"
    done
}

# Without the debug log, whose writes would count among the system calls.
idle() {
    seconds=${1:-600}
    accounts=3
    start_bench_server 3
    start_desktop start_tray
    imap_accounts
    "$TARVEMO" >"$work/tarvemo.log" 2>&1 &
    tarvemo_pid=$!
    pids="$pids $tarvemo_pid"
    wait_for_icon
    wait_for_connections 3
    # The first check's notice closes after dunst's 10 s.
    sleep 15
    [ "$(connections)" -eq 3 ] || fail "the connections did not stay"
    timeout -s INT "$seconds" strace -f -C -tt -s 48 -p "$tarvemo_pid" -o "$work/strace.txt" || true
    echo "threads: $(ls "/proc/$tarvemo_pid/task" | wc -l); IDLE connections: $(connections)"
    echo "system calls over $seconds s (strace -f -C):"
    sed -n '/% time/,$p' "$work/strace.txt"
    echo "wake-ups (system calls less than 0.5 s apart, grouped; the first that is not a poll):"
    awk '$2 ~ /^[0-9]+:[0-9]+:[0-9.]+$/ {
        split($2, t, ":"); s = t[1] * 3600 + t[2] * 60 + t[3]
        if (n == 0 || s - last > 0.5) { if (n) print start, n, what; start = $2; n = 0; what = "" }
        n++; last = s
        if (what == "" && $3 !~ /^(poll|restart_syscall|<)/) what = substr($0, index($0, $3), 60)
    } END { if (n) print start, n, what }' "$work/strace.txt"
    echo "every system call:"
    grep -v '^strace:' "$work/strace.txt" | sed -n '/% time/q;p' | cut -c1-150
}

case $part in
push) push "${3:-}" ;;
memory) memory "${3:-}" ;;
idle) idle "${3:-}" ;;
*) fail "unknown part $part: push, memory or idle" ;;
esac
