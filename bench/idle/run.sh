#!/bin/sh
# Idle cost of the real program between checks: tarvemo on Xvfb with a tray host and one account
# on a local Dovecot checked every INTERVAL minutes (5 by default, so no check falls in the
# window). After the first check and its balloon are over, the next minute is watched with
# strace -c -f (every thread) and the CPU time the process used over it is read from
# /proc/<pid>/stat (utime + stime); then a second minute with the time of every system call.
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
# The first check runs 5 s after start; its balloon stays 10 s.
for _ in $(seq 300); do grep -q 'balloon shown:' "$work/tarvemo.log" && break; sleep 0.1; done
grep -q 'balloon shown:' "$work/tarvemo.log" || { cat "$work/tarvemo.log" >&2; fail "no first check"; }
sleep 15

cpu() { awk '{ print $14 + $15 }' "/proc/$tarvemo_pid/stat"; }
ticks=$(getconf CLK_TCK)
before=$(cpu)
timeout -s INT "$seconds" strace -c -f -p "$tarvemo_pid" -o "$work/strace.txt" || true
after=$(cpu)
echo "threads: $(ls /proc/$tarvemo_pid/task | wc -l)"
echo "CPU over ${seconds} s: $((after - before)) ticks of 1/${ticks} s (utime + stime)"
echo "system calls over ${seconds} s (strace -c -f):"
cat "$work/strace.txt"
# And when they happen, to tell timers from other wake-ups.
timeout -s INT "$seconds" strace -f -tt -p "$tarvemo_pid" -o "$work/strace-times.txt" || true
echo "system calls with times over a second ${seconds} s:"
cat "$work/strace-times.txt"
