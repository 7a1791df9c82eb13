#!/bin/sh
# Idle cost of the real program between checks: tarvemo on Xvfb with a tray host and one account
# on a local Dovecot checked every INTERVAL minutes (5 by default, so no check falls in the
# window). From the first check's notice on, every thread is watched with strace -f for the
# given seconds, and the CPU time the process used over them is read from /proc/<pid>/stat
# (utime + stime); the calls are counted for the first 30 s after the check and for the rest.
# Usage: [INTERVAL=minutes] TARVEMO=build/tarvemo WRITE_SETTINGS=.../write_settings \
#        DOVECOT_FOR_E2E=.../dovecot_for_e2e bench/idle/run.sh [seconds]
here=$(dirname "$0")
. "$here/../../tests/e2e/lib.sh"
seconds=${1:-60}
interval=${INTERVAL:-5} # minutes between checks
command -v strace >/dev/null || fail "strace is not installed"
DOVECOT_FOR_E2E=${DOVECOT_FOR_E2E:-$(dirname "$WRITE_SETTINGS")/dovecot_for_e2e}
[ -x "$DOVECOT_FOR_E2E" ] || fail "dovecot_for_e2e is not built"

printf 'From: idle@exemple.org\r\nSubject: idle\r\n\r\nBody\r\n' >"$work/message.eml"
"$DOVECOT_FOR_E2E" idle idle-password "$work/message.eml" >"$work/port" 2>"$work/dovecot.log" &
pids="$pids $!"
for _ in $(seq 200); do [ -s "$work/port" ] && break; sleep 0.1; done
[ -s "$work/port" ] || fail "dovecot did not start"

start_display
start_tray
write_settings 02=Autre 03=/bin/true 04=Courrier "05=$interval" 08=Maison 09=idle 10=idle-password \
    "11=127.0.0.1:$(cat "$work/port")" 20=verifcpt1
start_tarvemo
wait_for_icon
# The first check runs 5 s after start; its balloon stays 10 s. Watching starts as soon as the
# check's notice shows, and the calls are counted apart for the first 30 s after it and the rest.
for _ in $(seq 300); do grep -q 'balloon shown:' "$work/tarvemo.log" && break; sleep 0.1; done
grep -q 'balloon shown:' "$work/tarvemo.log" || { cat "$work/tarvemo.log" >&2; fail "no first check"; }
checked=$(date +%s.%N)

cpu() { awk '{ print $14 + $15 }' "/proc/$tarvemo_pid/stat"; }
ticks=$(getconf CLK_TCK)
before=$(cpu)
timeout -s INT "$seconds" strace -f -ttt -p "$tarvemo_pid" -o "$work/strace.txt" 2>/dev/null || true
after=$(cpu)
echo "threads: $(ls /proc/$tarvemo_pid/task | wc -l)"
echo "CPU over ${seconds} s after the check: $((after - before)) ticks of 1/${ticks} s (utime + stime)"
# strace's own lines (attach, detach, resumed calls) are no calls of the program's.
grep -v -e 'restart_syscall' -e ' resumed>' -e '+++' -e '---' \
    "$work/strace.txt" >"$work/calls.txt" || true
awk -v checked="$checked" '
{ late = ($2 - checked) >= 30; name = $3; sub(/\(.*/, "", name); count[late, name]++; total[late]++ }
END {
    printf "system calls in the first 30 s after the check: %d\n", total[0]
    for (key in count) { split(key, part, SUBSEP); if (part[1] == 0) printf "  %6d %s\n", count[key], part[2] }
    printf "system calls after that (goal: none): %d\n", total[1]
    for (key in count) { split(key, part, SUBSEP); if (part[1] == 1) printf "  %6d %s\n", count[key], part[2] }
}' "$work/calls.txt"
echo "the calls, with their seconds after the check:"
awk -v checked="$checked" '{ $2 = sprintf("+%.3f", $2 - checked); print }' "$work/calls.txt" | cut -c1-160
