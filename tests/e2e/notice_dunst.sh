#!/bin/sh
# A real notification server: dunst, started by the session bus when the program first asks for
# it, shows the first check's notice with the sender and subject as written; its "do_action"
# click (the middle button in dunst's own set-up) starts the chosen mail program. With
# SCREENSHOT=<file> the screen with the notice is saved there.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/mail_account.sh"
. "$(dirname "$0")/scripted_server.sh"
for tool in dunst dunstctl import gdbus; do command -v "$tool" >/dev/null || fail "$tool is not installed"; done

start_account_with_message 'Dn7-e2e-dunst' '"<b>Camille</b> & co" <camille@exemple.org>' \
    "=?UTF-8?Q?Photos_de_l'=C3=A9t=C3=A9_<i>&_demain</i>?="
client="$work/courrier"
make_counting_program "$client"

start_display
start_tray
start_session_bus
account_settings "$client"
start_tarvemo
wait_for_icon

wait_for_log 1 'notice shown with id'
grep -q 'balloon shown' "$work/tarvemo.log" && fail "a balloon was shown beside the notice"
gdbus call --session --dest org.freedesktop.Notifications --object-path /org/freedesktop/Notifications \
    --method org.freedesktop.Notifications.GetServerInformation | grep -q dunst \
    || fail "the notification server is not dunst"

# dunst's window, once it is drawn.
notice=""
for _ in $(seq 100); do
    [ "$(dunstctl count displayed 2>/dev/null)" = 1 ] \
        && notice=$(xdotool search --onlyvisible --classname Dunst 2>/dev/null | head -n 1)
    [ -n "$notice" ] && break
    sleep 0.1
done
[ -n "$notice" ] || fail "dunst shows no notice"
sleep 0.5
import -display "$DISPLAY" -window "$notice" "$work/notice.png" || fail "cannot take a screenshot"
[ -z "${SCREENSHOT:-}" ] || cp "$work/notice.png" "$SCREENSHOT"

xdotool mousemove --window "$notice" 20 10 click 2
for _ in $(seq 100); do [ "$(runs)" -ge 1 ] && break; sleep 0.1; done
[ "$(runs)" -eq 1 ] || { cat "$work/tarvemo.log" >&2; fail "the mail program ran $(runs) times"; }
echo PASS
