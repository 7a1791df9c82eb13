#!/bin/sh
# Under a Wayland compositor (Weston, headless) with a D-Bus tray, the real binary's item
# registers, its click starts the mail program, and the first check's notice goes out, without
# a warning from the program's side.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/mail_account.sh"
start_session_bus no_services
. "$(dirname "$0")/sni.sh"
command -v weston >/dev/null || fail "weston is not installed"

start_account_with_message 'Wl4-e2e-motdepasse' 'Camille <camille@exemple.org>' Photos
client="$work/courrier"
make_mail_program "$client"

# The tray host is a GTK program on the X display; the program itself runs on Wayland.
start_display
start_sni_tray
socket="tarvemo-weston-$$"
weston --backend=headless-backend.so --use-pixman --socket="$socket" --idle-time=0 \
    >"$work/weston.log" 2>&1 &
pids="$pids $!"
for _ in $(seq 100); do [ -S "$XDG_RUNTIME_DIR/$socket" ] && break; sleep 0.1; done
[ -S "$XDG_RUNTIME_DIR/$socket" ] || { cat "$work/weston.log" >&2; fail "weston did not start"; }

account_settings "$client"
QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY="$socket" start_tarvemo
wait_for_item

for _ in $(seq 300); do grep -q 'popup shown:' "$work/tarvemo.log" && break; sleep 0.1; done
grep -q 'popup shown: Vous avez 1 message' "$work/tarvemo.log" \
    || { cat "$work/tarvemo.log" >&2; fail "the first check's notice did not go out"; }
item_call Activate 0 0
expect_mail_program_ran
kill -0 "$tarvemo_pid" || fail "tarvemo ended"

# Qt's warnings name their category (qt.*) or the class that gives them.
if grep -E '^qt\.|^Q[A-Za-z]+::|No such signal|[Ww]arning' "$work/tarvemo.log"; then
    cat "$work/tarvemo.log" >&2
    fail "messages other than the program's debug output"
fi
kill -TERM "$tarvemo_pid"
expect_exit 0
echo PASS
