#!/bin/sh
# With no notification area, a check that finds mail plays the user's chosen 24-bit WAV file,
# and the popup window's own chime does not cut it off: it is heard for its whole length.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/mail_account.sh"
. "$(dirname "$0")/sound.sh"

start_mail_and_sound 1.5 -b 24 -e signed-integer

start_display
write_settings 06=Alerte "07=$sound" 08=Maison 09=anna "10=$password" "11=127.0.0.1:$port" \
    20=verifcpt1
start_tarvemo
for _ in $(seq 300); do grep -q 'popup shown:' "$work/tarvemo.log" && break; sleep 0.1; done
grep -q 'popup shown: Vous avez 1 message ' "$work/tarvemo.log" \
    || { cat "$work/tarvemo.log" >&2; fail "the first check showed no popup for one message"; }
grep -q 'played alongside ".*Infobulle.wav" result: Success' "$work/tarvemo.log" \
    || { cat "$work/tarvemo.log" >&2; fail "the popup's chime did not play"; }

wait_for_sound
echo "heard for $heard_ms ms"
[ "$heard_ms" -ge 1460 ] && [ "$heard_ms" -le 1560 ] \
    || fail "the mail sound was heard for $heard_ms ms instead of 1500"
grep -q "played \"$sound\" result: Success" "$work/tarvemo.log" || fail "the mail sound is not logged"
kill "$tarvemo_pid"
expect_exit 0
echo PASS
