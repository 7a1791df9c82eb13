#!/bin/sh
# With no notification area, the real binary's first check shows the program's own popup window
# beside a 30-pixel bottom taskbar, and a click on the popup's text starts the chosen "Autre" mail
# program.
. "$(dirname "$0")/lib.sh"
for tool in xprop openbox; do command -v "$tool" >/dev/null || fail "$tool is not installed"; done
helpers=$(dirname "$WRITE_SETTINGS")
[ -x "$helpers/dovecot_for_e2e" ] || fail "dovecot_for_e2e is not built"

password='Pw9-popup-e2e'
cat >"$work/message.eml" <<'MAIL'
From: Camille <camille@exemple.org>
To: anna@exemple.org
Subject: Photos
Date: Mon, 1 Jan 2024 10:00:00 +0000

Bonjour.
MAIL
"$helpers/dovecot_for_e2e" anna "$password" "$work/message.eml" >"$work/port" 2>"$work/dovecot.log" &
pids="$pids $!"
for _ in $(seq 200); do [ -s "$work/port" ] && break; sleep 0.1; done
[ -s "$work/port" ] || { cat "$work/dovecot.log" >&2; fail "dovecot did not start"; }
port=$(cat "$work/port")

client="$work/courrier"
printf '#!/bin/sh\necho ran > "%s"\n' "$work/client.ran" >"$client"
chmod 755 "$client"

start_display
start_bottom_panel
write_settings 02=Autre "03=$client" 04=Courrier 08=Maison 09=anna "10=$password" \
    "11=127.0.0.1:$port" 20=verifcpt1
start_tarvemo

for _ in $(seq 300); do grep -q 'popup shown:' "$work/tarvemo.log" && break; sleep 0.1; done
grep -q 'popup shown: Vous avez 1 message ' "$work/tarvemo.log" \
    || { cat "$work/tarvemo.log" >&2; fail "the first check showed no popup for one message"; }
grep -q 'balloon shown' "$work/tarvemo.log" && fail "a balloon was shown without a notification area"

# The visible window of the given size, with its place: "id x,y".
visible_window() {
    for window in $(xdotool search --onlyvisible --classname tarvemo 2>/dev/null); do
        xwininfo -id "$window" 2>/dev/null | awk -v id="$window" -v size="$1" '
            /Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
            /Width:/ { w = $2 } /Height:/ { h = $2 }
            END { if (w "x" h == size) print id, x "," y }'
    done | head -n 1
}

# Six lines of text: 186 x (6 * 13 + 43), at 1024 - (186 + 15) and 768 - (121 + 30 + 15).
for _ in $(seq 50); do
    found=$(visible_window 186x121)
    [ -n "$found" ] && break
    sleep 0.1
done
[ -n "$found" ] || fail "no visible 186 x 121 popup window"
popup=${found% *}
[ "${found#* }" = "823,602" ] || fail "the popup is at ${found#* }, not at 823,602 beside the taskbar"

# Without a notification area the program also warns that its icon could not be added; that
# modal box would swallow the click, so it is answered first when it comes.
for _ in $(seq 40); do
    box=$(xdotool search --onlyvisible --name '^Avertissement$' 2>/dev/null | head -n 1)
    [ -n "$box" ] && break
    sleep 0.1
done
if [ -n "$box" ]; then
    xdotool windowfocus "$box"
    sleep 0.3
    xdotool key Return
    echo "answered the warning about the missing notification area"
    for _ in $(seq 50); do
        xdotool search --onlyvisible --name '^Avertissement$' >/dev/null 2>&1 || break
        sleep 0.1
    done
fi
[ "$(visible_window 186x121)" = "$found" ] || fail "the popup closed before the click"

xdotool mousemove --window "$popup" 40 60 click 1
for _ in $(seq 100); do [ -s "$work/client.ran" ] && break; sleep 0.1; done
[ -s "$work/client.ran" ] || { cat "$work/tarvemo.log" >&2; fail "the mail program did not start"; }
[ -z "$(visible_window 186x121)" ] || fail "the popup stayed open after the click"
kill "$tarvemo_pid"
expect_exit 0
echo PASS
