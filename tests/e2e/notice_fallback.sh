#!/bin/sh
# Where the notification server cannot show the notice, the real binary shows its own popup
# window instead: with no server on the bus (and none that the bus could start), and with a
# server that takes the call and never answers, within the time-out.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/mail_account.sh"
. "$(dirname "$0")/scripted_server.sh"

case "${1:-}" in
no_server | silent_server) ;;
*) fail "usage: notice_fallback.sh no_server|silent_server" ;;
esac

start_account_with_message 'Fb2-e2e-fallback' 'Camille <camille@exemple.org>' Photos

# No tray: the popup window is the next channel after the server.
start_display
start_session_bus no_services
[ "$1" = silent_server ] && start_notification_server --silent
account_settings /bin/true
start_tarvemo

wait_for_log 1 'popup shown: Vous avez 1 message '
if [ "$1" = silent_server ]; then
    [ "$(notify_calls)" -eq 1 ] || fail "the silent server got $(notify_calls) notices"
    grep -q 'notice not shown by the notification server' "$work/tarvemo.log" \
        || fail "the failed notice was not logged"
else
    grep -q 'notice sent' "$work/tarvemo.log" && fail "a notice was sent with no server"
fi
echo PASS
