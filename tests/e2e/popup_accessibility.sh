#!/bin/sh
# The program's own popup window on the screen-reader bus: with no notification area and no
# notification server, the first check shows it beside a 30-pixel bottom taskbar, and
# popup_accessibility.py hears it appear, reads it and closes it through its action.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/mail_account.sh"
for tool in xprop openbox; do command -v "$tool" >/dev/null || fail "$tool is not installed"; done
need_screen_reader_bus

cat >"$work/message.eml" <<'MAIL'
From: Bruno Lefèvre <bruno@exemple.org>
To: anna@exemple.org
Subject: =?UTF-8?Q?R=C3=A9union_de_lundi?=
Date: Tue, 2 Jan 2024 09:30:00 +0000

À lundi.
MAIL
start_mail_account anna 'Pw9-popup-a11y' "$work/message.eml"

start_display
start_bottom_panel
# No notification server may start: the screen-reader bus is started by hand.
start_session_bus no_services
/usr/libexec/at-spi-bus-launcher --launch-immediately >"$work/atspi.log" 2>&1 &
pids="$pids $!"
write_settings 04=Courrier 08=Maison 09=anna "10=Pw9-popup-a11y" "11=127.0.0.1:$port" 20=verifcpt1
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
# The screen reader listens before the program starts, as at login.
: >"$work/pid"
# Six lines of text: 186 x 121 at 1024 - (186 + 15) and 768 - (121 + 30 + 15).
"$python" "$(dirname "$0")/popup_accessibility.py" "$work/pid" 823,602,186,121 \
    "Vous avez 1 message" "Bruno Lefèvre" "Réunion de lundi" >"$work/reader.log" 2>&1 &
reader=$!
pids="$pids $reader"
for _ in $(seq 300); do grep -q '^listening' "$work/reader.log" && break; sleep 0.1; done
grep -q '^listening' "$work/reader.log" || { cat "$work/reader.log" >&2; fail "the listener did not start"; }
start_tarvemo
echo "$tarvemo_pid" >"$work/pid"
wait "$reader" || {
    cat "$work/reader.log" "$work/tarvemo.log" >&2
    fail "the popup is not heard, read or closed as a screen-reader user needs"
}
cat "$work/reader.log"
grep -q 'popup shown: Vous avez 1 message ' "$work/tarvemo.log" \
    || fail "the log tells of no popup for one message"
echo PASS
