#!/bin/sh
# The real binary, with one account on a real POP3 server and logind on a private system bus:
# a wake-up brings a check within 30 s; with automatic checks switched off, none.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/mail_account.sh"
. "$(dirname "$0")/system_bus.sh"

password='Zq7-e2e-reveil'
start_system_bus
start_logind
start_with_watched_account "$password"
wait_for_log_lines 'check done:' 60 1
grep -q 'no NetworkManager' "$work/tarvemo.log" \
    || { cat "$work/tarvemo.log" >&2; fail "the network state should be unknown here"; }

suspend_machine
wait_for_log_lines 'resumed: check in' 30 1
resumed_at=$(date +%s)
wait_for_log_lines 'check done:' 60 2
elapsed=$(( $(date +%s) - resumed_at ))
echo "check ${elapsed} s after the wake-up"
[ "$elapsed" -le 30 ] || fail "the check came ${elapsed} s after the wake-up"
# The check that follows the wake-up is the second one, logged after the decision.
awk '/resumed: check in/ { r = NR } /check done:/ { d = NR } END { exit !(r && d > r) }' \
    "$work/tarvemo.log" || fail "no check after the wake-up"
grep -q 'going to sleep' "$work/tarvemo.log" || fail "the sleep was not seen"

# "Désactiver" is the fourth of five items: Up from no selection lands on the last one.
xdotool mousemove --window "$icon" 4 4 click 3
for _ in $(seq 50); do [ "$(grep -c 'menu shown' "$work/tarvemo.log")" -ge 1 ] && break; sleep 0.1; done
sleep 0.3
xdotool key Up Up Return
suspend_machine
wait_for_log_lines 'resumed: automatic checks are off' 30 1
# Longer than the wait after a wake-up without a network manager.
sleep 15
[ "$(grep -c 'check done:' "$work/tarvemo.log")" -eq 2 ] || { cat "$work/tarvemo.log" >&2; fail "a check ran while checks were off"; }

grep -E 'tarvemo\.(check|system)' "$work/tarvemo.log" | grep -vE 'checking account|check done' || true
grep -q "$password" "$work/tarvemo.log" && fail "the password is in the debug log"
echo PASS
