#!/bin/sh
# The real binary, with one account on a real POP3 server, while NetworkManager (scripted, on a
# private system bus) says the machine is offline: the first check waits, with no failure
# notice, and runs as soon as the network is back. After a wake-up (scripted logind), the check
# waits again for NetworkManager to be connected.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/mail_account.sh"
. "$(dirname "$0")/system_bus.sh"

password='Zq7-e2e-horsligne'
start_system_bus
start_logind
start_network_manager 20
start_with_watched_account "$password"
wait_for_log_lines 'postponed: offline' 30 1
# Longer than the first-check timer's period: its further ticks start nothing either.
sleep 6
grep -qE 'check done:|checking account|balloon shown' "$work/tarvemo.log" \
    && { cat "$work/tarvemo.log" >&2; fail "a check ran while offline"; }

set_network_state 70
wait_for_log_lines 'check done:' 20 1
grep -q 'network back: the postponed check runs now' "$work/tarvemo.log" \
    || { cat "$work/tarvemo.log" >&2; fail "the check did not wait for the network"; }
wait_for_log_lines "balloon shown: Vous n'avez rien reçu" 20 1

# NetworkManager sleeps with the machine and is still asleep when the wake-up is announced.
set_network_state 10
suspend_machine
wait_for_log_lines 'resumed: check in 30 s; network offline' 30 1
sleep 2
[ "$(grep -c 'check done:' "$work/tarvemo.log")" -eq 1 ] \
    || { cat "$work/tarvemo.log" >&2; fail "a check ran before the network was back"; }
set_network_state 70
wait_for_log_lines 'check done:' 20 2
wait_for_log_lines 'network back: the postponed check runs now' 5 2

grep -E 'tarvemo\.(check|system)' "$work/tarvemo.log" | grep -v 'checking account' || true
grep -q "$password" "$work/tarvemo.log" && fail "the password is in the debug log"
echo PASS
