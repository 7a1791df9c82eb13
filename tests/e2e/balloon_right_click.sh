#!/bin/sh
# On an XEmbed tray Qt draws its own balloon. A right click on the tray icon while the balloon
# shows opens the menu and starts no mail program; neither does a right click on the balloon;
# a left click on the balloon does.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/mail_account.sh"
. "$(dirname "$0")/scripted_server.sh"

start_account_with_message 'Rc5-e2e-rightclick' 'Camille <camille@exemple.org>' Photos
client="$work/courrier"
make_counting_program "$client"
start_display
start_tray
account_settings "$client"
start_tarvemo
wait_for_icon

# A right click on the icon's middle opens the menu; "Vérifier..." there checks the mail by hand
# and shows the balloon again.
right_click_icon_and_check() {
    eval "$(xwininfo -id "$icon" | awk '/Width:/ { print "w=" $2 } /Height:/ { print "h=" $2 }')"
    xdotool mousemove --window "$icon" $(( w / 2 )) $(( h / 2 )) click 3
    wait_for_log "$1" 'menu shown:'
    sleep 0.3
    xdotool key Down Down Return
}

wait_for_log 1 'balloon shown: Vous avez 1 message'
wait_for_balloon
right_click_icon_and_check 1
wait_for_log 2 'balloon shown: Vous avez 1 message'

wait_for_balloon
click_balloon 3
for _ in $(seq 50); do xwininfo -id "$balloon" 2>/dev/null | grep -q IsViewable || break; sleep 0.1; done

right_click_icon_and_check 2
wait_for_log 3 'balloon shown: Vous avez 1 message'
wait_for_balloon
click_balloon 1
for _ in $(seq 100); do [ "$(runs)" -ge 1 ] && break; sleep 0.1; done
# The program's start by the left click is the last thing it did; any earlier one shows here too.
sleep 1
[ "$(runs)" -eq 1 ] || { cat "$work/tarvemo.log" >&2; fail "the mail program ran $(runs) times"; }
grep -q 'balloon dismissed by a press on the icon' "$work/tarvemo.log" \
    || fail "the right click did not reach the icon while the balloon showed"
echo PASS
