#!/bin/sh
# With the sound server stopped (SIGSTOP), a check that finds mail with the sound ticked still
# ends at once, the tray icon's menu opens, and SIGTERM ends the program promptly; the server
# never holds up the interface.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/mail_account.sh"
. "$(dirname "$0")/sound.sh"

start_mail_and_sound 1 -b 16 -e signed-integer
kill -STOP "$pulse_pid"

# Seconds since the start of the process on every debug line.
export QT_MESSAGE_PATTERN='%{time process} %{message}'
start_configured 06=Alerte "07=$sound" 08=Maison 09=anna "10=$password" \
    "11=127.0.0.1:$port" 20=verifcpt1
# The sound libraries are loaded with the first sound, not at start-up (the first check comes
# 5 s after start).
grep -q 'check done:' "$work/tarvemo.log" && fail "the first check came too early to look"
grep -E 'libcanberra|libsndfile|libpulse' "/proc/$tarvemo_pid/maps" && fail "sound libraries loaded at start-up"
for _ in $(seq 300); do grep -q 'check done:' "$work/tarvemo.log" && break; sleep 0.1; done
grep -q 'check done: "Vous avez 1 message' "$work/tarvemo.log" \
    || { cat "$work/tarvemo.log" >&2; fail "the check did not end with one message"; }
# From the last word with the POP3 server to the end of the check, the sound included.
quit=$(grep 'C: QUIT' "$work/tarvemo.log" | tail -n 1 | cut -d' ' -f1)
finished=$(grep 'check done:' "$work/tarvemo.log" | cut -d' ' -f1)
awk -v quit="$quit" -v finished="$finished" 'BEGIN { exit !(finished - quit < 1.0) }' \
    || fail "the check ended $quit -> $finished: it waited on the sound server"

for _ in $(seq 100); do grep -q libcanberra "/proc/$tarvemo_pid/maps" && break; sleep 0.1; done
grep -q libcanberra "/proc/$tarvemo_pid/maps" || fail "the sound library was not loaded for the sound"
xdotool mousemove --window "$icon" 4 4 click 3
for _ in $(seq 10); do grep -q 'menu shown' "$work/tarvemo.log" && break; sleep 0.1; done
grep -q 'menu shown' "$work/tarvemo.log" || fail "the menu did not open within a second"
xdotool key Escape

kill "$tarvemo_pid"
for _ in $(seq 20); do kill -0 "$tarvemo_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$tarvemo_pid" 2>/dev/null && fail "SIGTERM waited on the sound server"
expect_exit 0
echo PASS
