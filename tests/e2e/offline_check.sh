#!/bin/sh
# The real binary, with one account on a real POP3 server, while NetworkManager (scripted, on a
# private system bus) says the machine is offline: the first check waits, with no failure
# notice, and runs as soon as the network is back.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/mail_account.sh"
. "$(dirname "$0")/system_bus.sh"

password='Zq7-e2e-horsligne'
start_system_bus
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

grep -E 'tarvemo\.(check|system)' "$work/tarvemo.log" | grep -v 'checking account' || true
grep -q "$password" "$work/tarvemo.log" && fail "the password is in the debug log"
echo PASS
