#!/bin/sh
# With a notification server on the session bus, the real binary sends the first check's notice
# to it, even with a tray that shows balloons: the Notify call carries the notice as plain text,
# one "default" action, a normal urgency, the mail category and the desktop entry. Only the
# server's "default" action on that notice starts the chosen mail program.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/mail_account.sh"
. "$(dirname "$0")/scripted_server.sh"
command -v gdbus >/dev/null || fail "gdbus is not installed"

start_account_with_message 'Nt4-e2e-notice' '"<b>x</b> & co" <expediteur@exemple.org>' \
    '<i>R&D</i> demain'
client="$work/courrier"
make_counting_program "$client"

start_display
start_tray
start_session_bus no_services
start_notification_server --capabilities body,body-markup,actions
account_settings "$client"
start_tarvemo
wait_for_icon
wait_for_notify_call 1
grep -q 'balloon shown' "$work/tarvemo.log" && fail "a balloon was shown beside the notice"

icon_file="$(dirname "$TARVEMO")/tarvemo.png"
[ -f "$icon_file" ] || fail "the program's icon $icon_file is missing"
/usr/bin/python3 - "$work/notify.jsonl" "$icon_file" <<'CHECK' || fail "the Notify call is wrong"
import json, pathlib, sys
call = json.loads(open(sys.argv[1], encoding="utf-8").readline())
print(json.dumps(call, ensure_ascii=False, indent=1))
expected = {
    "app_name": "Tarvemo",
    "replaces_id": ["uint32", 0],
    "app_icon": pathlib.Path(sys.argv[2]).resolve().as_uri(),
    "summary": "Vous avez 1 message",
    "actions": ["default", "Ouvrir"],
    "hints": {"urgency": ["byte", 1], "category": ["string", "email.arrived"],
              "desktop-entry": ["string", "tarvemo"]},
    "expire_timeout": ["int32", -1],
}
wrong = [key for key, value in expected.items() if call[key] != value]
# The server reads markup: mail text goes as entities, so it shows as written.
if "&lt;b&gt;x&lt;/b&gt; &amp; co" not in call["body"] or "&lt;i&gt;R&amp;D&lt;/i&gt;" not in call["body"]:
    wrong.append("body")
sys.exit("wrong: " + ", ".join(wrong) if wrong else 0)
CHECK
wait_for_log 1 'notice shown with id 1'

# Another notice's id, another action of ours, then the user's click on our notice.
server_signal EmitActionInvoked 9999 default
server_signal EmitActionInvoked 1 reply
wait_for_log 1 'action default on notice 9999 ignored'
wait_for_log 1 'action reply on notice 1 ignored'
server_signal EmitActionInvoked 1 default
for _ in $(seq 100); do [ "$(runs)" -ge 1 ] && break; sleep 0.1; done
[ "$(runs)" -eq 1 ] || { cat "$work/tarvemo.log" >&2; fail "the mail program ran $(runs) times"; }
grep -q "$password" "$work/tarvemo.log" && fail "the password is in the debug log"
echo PASS
