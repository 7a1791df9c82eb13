# Sourced by the benchmarks that run the real program against the bench Dovecot
# (bench/imap/dovecot_for_bench), after tests/e2e/lib.sh and bench/dunst.sh, with $build set:
# the server and its deliveries, the desktop with the bus recorded, and the time stamps of the
# bus and of the debug log.
for tool in dunst dbus-monitor gdbus; do
    command -v "$tool" >/dev/null || fail "$tool is not installed"
done
export TZ=UTC
# The debug log's time stamps, read by log_times.
export QT_MESSAGE_PATTERN='%{time HH:mm:ss.zzz} %{if-category}%{category}: %{endif}%{message}'
password=bench-password

# start_bench_server <users> [--without-idle]: the users bench1... each holding one unseen
# message; $port is its IMAP port, $pop3_port its POP3 port, $server_log Dovecot's log, and a
# login written to descriptor 4 delivers a message.
start_bench_server() {
    rm -f "$work/deliver"
    mkfifo "$work/deliver"
    "$build/bench/imap/dovecot_for_bench" "$@" <"$work/deliver" >"$work/server.out" \
        2>"$work/dovecot.log" &
    server_pid=$!
    pids="$pids $server_pid"
    exec 4>"$work/deliver"
    for _ in $(seq 200); do [ -s "$work/server.out" ] && break; sleep 0.1; done
    [ -s "$work/server.out" ] || { cat "$work/dovecot.log" >&2; fail "dovecot did not start"; }
    port=$(head -n 1 "$work/server.out" | cut -d' ' -f1)
    pop3_port=$(head -n 1 "$work/server.out" | cut -d' ' -f2)
    server_log=$(head -n 1 "$work/server.out" | cut -d' ' -f3-)
}

stop_bench_server() {
    exec 4>&-
    wait "$server_pid" 2>/dev/null || true
}

# deliver <login> <number>: delivers the number-th message since the server started; prints
# the time it landed.
deliver() {
    echo "$1" >&4
    for _ in $(seq 100); do [ "$(wc -l <"$work/server.out")" -gt "$2" ] && break; sleep 0.05; done
    sed -n "$(($2 + 1))p" "$work/server.out" | grep . || fail "the delivery was not made"
}

# start_desktop <tray>: the display, the tray that the given function starts, a bus of its own
# with dunst on it, and in $work/bus.log, with the time the bus passed each on, every call to
# the notification server and every signal of a StatusNotifier item.
start_desktop() {
    start_display
    start_session_bus no_services
    "$1"
    start_dunst "$work/dunst.log"
    dbus-monitor --profile \
        "type='method_call',interface='org.freedesktop.Notifications'" \
        "type='signal',interface='org.kde.StatusNotifierItem'" >"$work/bus.log" 2>&1 &
    pids="$pids $!"
    for _ in $(seq 100); do [ -s "$work/bus.log" ] && return 0; sleep 0.1; done
    fail "dbus-monitor did not start"
}

notices() { grep -c 'Notify$' "$work/bus.log" || true; }

# bench_accounts <count> <server> [settings...]: the settings watching bench1... on the server
# ("imap://127.0.0.1:port", "127.0.0.1:port"), with the given values on top.
bench_accounts() {
    count=$1
    server=$2
    shift 2
    # No value of an account holds a blank: the list splits into them.
    values=""
    for n in $(seq "$count"); do
        base=$((4 * n + 4))
        values="$values $(printf %02d $base)=Bench$n $(printf %02d $((base + 1)))=bench$n"
        values="$values $(printf %02d $((base + 2)))=$password $(printf %02d $((base + 3)))=$server"
        values="$values $((19 + n))=$(echo verifcpt1 cpt2verif 3verifcpt | cut -d' ' -f"$n")"
    done
    # The values given come last, so that they override the accounts' own.
    write_settings $values "$@"
}

stop_tarvemo() {
    kill "$tarvemo_pid"
    wait "$tarvemo_pid" 2>/dev/null || true
}

# first_after <time> <file of times>: the first time in the file after the given one.
first_after() {
    awk -v t="$1" '$1 > t { print $1; exit }' "$2"
}

# Seconds since midnight (UTC) of the debug log's "HH:MM:SS.mmm" time stamps, one a line.
log_times() {
    grep "$1" "$work/tarvemo.log" | awk '{ split($1, t, ":"); printf "%.3f\n", t[1] * 3600 + t[2] * 60 + t[3] }'
}

# day_time <seconds since the epoch>: seconds since midnight, as log_times gives them.
day_time() {
    awk -v t="$1" 'BEGIN { printf "%.6f\n", t - int(t / 86400) * 86400 }'
}

# bus_times <member>: seconds since midnight of each call or signal of that name on the bus.
bus_times() {
    awk -v m="$1" '$NF == m { printf "%.6f\n", $2 - int($2 / 86400) * 86400 }' "$work/bus.log"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
