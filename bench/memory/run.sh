#!/bin/sh
# Resident memory of the real program after its first notice, on Xvfb with a tray host and a
# private session bus, in the two desktops it meets: with dunst as the notification server (the
# notice goes over the bus) and with no notification server (the program draws the balloon
# itself), each after a first check of a plain account on a local Dovecot, against the bare Qt
# tray program on the same display, docked and once it has drawn a balloon; then the resident
# memory of each by mapping, largest differences first:
#   bench/memory/run.sh <build> [runs] [rows]
# TARVEMO names another build of the program to measure (an earlier one, kept aside).
# ACCOUNT=imap checks an IMAP account instead of a POP3 one. Figures are medians of the runs
# (3 by default); the mappings are those of the last run.
set -eu
build=$(cd "${1:?build folder}" && pwd)
runs=${2:-3}
rows=${3:-15}
here=$(cd "$(dirname "$0")" && pwd)
export TARVEMO="${TARVEMO:-$build/tarvemo}" WRITE_SETTINGS="$build/tests/e2e/write_settings"
. "$here/../../tests/e2e/lib.sh"
. "$here/../dunst.sh"
command -v dunst >/dev/null || fail "dunst is not installed"

printf 'From: bench@exemple.org\r\nSubject: bench\r\n\r\nBody\r\n' >"$work/message.eml"
# The server prints its POP3 port, then its IMAP port when asked for one.
case ${ACCOUNT:-pop3} in
pop3) lines=1 scheme= ;;
imap) lines=2 scheme=imap:// && export TARVEMO_E2E_IMAP=1 ;;
*) fail "ACCOUNT is pop3 or imap" ;;
esac
"$build/tests/e2e/dovecot_for_e2e" bench bench-password "$work/message.eml" >"$work/port" \
    2>"$work/dovecot.log" &
pids="$pids $!"
for _ in $(seq 200); do [ "$(wc -l <"$work/port")" -ge "$lines" ] && break; sleep 0.1; done
[ "$(wc -l <"$work/port")" -ge "$lines" ] || { cat "$work/dovecot.log" >&2; fail "dovecot did not start"; }
server="${scheme}127.0.0.1:$(sed -n "${lines}p" "$work/port")"

start_display
start_tray

resident() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# first_notice <log line of the shown notice>: starts the program on a fresh copy of the
# mailbox, waits for its first check's notice and records its resident memory in $work/kib and
# its mappings in $work/mappings; the program is ended again.
first_notice() {
    write_settings 08=Bench 09=bench 10=bench-password "11=$server" 20=verifcpt1
    start_tarvemo
    wait_for_icon
    wait_for_log_lines "$1" 30 1
    # Two seconds after a check the program hands back what it freed.
    sleep 3
    resident "$tarvemo_pid" >>"$work/kib"
    "$here/../startup/mappings.sh" "$tarvemo_pid" 1000 >"$work/mappings"
    kill "$tarvemo_pid"
    wait "$tarvemo_pid" 2>/dev/null || true
}

# measure <label> <log line>: the runs of one desktop.
measure() {
    : >"$work/kib"
    for _ in $(seq "$runs"); do first_notice "$2"; done
    printf '%-40s %8s KiB   (runs: %s)\n' "$1" "$(median <"$work/kib")" "$(tr '\n' ' ' <"$work/kib")"
    cp "$work/mappings" "$work/mappings.$3"
}

# The program asks for the bus only once its icon is docked, so one bus serves every run.
start_session_bus no_services
measure "after the first notice, no server:" 'balloon shown:' alone
# bare <label> <name> [balloon]: the bare tray's runs, docked or once its balloon shows.
bare() {
    : >"$work/kib"
    for _ in $(seq "$runs"); do
        "$build/bench/startup/minimal_tray" ${3:-} &
        bare_pid=$!
        sleep 4
        resident "$bare_pid" >>"$work/kib"
        "$here/../startup/mappings.sh" "$bare_pid" 1000 >"$work/mappings.$2"
        kill "$bare_pid"
        wait "$bare_pid" 2>/dev/null || true
    done
    printf '%-40s %8s KiB   (runs: %s)\n' "$1" "$(median <"$work/kib")" "$(tr '\n' ' ' <"$work/kib")"
}
bare "bare Qt tray, docked:" bare
bare "bare Qt tray, after its balloon:" bare-balloon balloon

start_dunst "$work/dunst.log"
measure "after the first notice, dunst:" 'notice shown with id' dunst

echo
echo "resident KiB by mapping (last runs), largest differences first: dunst against the docked"
echo "bare tray, no server (alone) against the bare tray after its balloon:"
printf '%8s %8s %8s %8s  %s\n' bare balloon dunst alone mapping
awk '
{ name = $0; sub(/^ *[0-9]+ KiB  /, "", name); kib[FILENAME, name] = $1; names[name] = 1 }
END {
    for (name in names) {
        b = kib[ARGV[1], name] + 0; l = kib[ARGV[2], name] + 0
        d = kib[ARGV[3], name] + 0; a = kib[ARGV[4], name] + 0
        printf "%d\t%8d %8d %8d %8d  %s\n", (a - l > d - b ? a - l : d - b), b, l, d, a, name
    }
}' "$work/mappings.bare" "$work/mappings.bare-balloon" "$work/mappings.dunst" "$work/mappings.alone" |
    sort -rn | head -n "$((rows + 1))" | cut -f2
