#!/bin/sh
# The real binary against a server whose self-signed certificate the system does not trust: the
# first check fails without asking; "Vérifier..." asks, with "Non" as the default answer; "Oui"
# pins the certificate, and the account is checked over STLS from then on.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/mail_account.sh"

password='Zq7-e2e-confiance'
cat >"$work/message.eml" <<'MAIL'
From: Anna <anna@exemple.org>
Subject: Certificat

Bonjour.
MAIL
TARVEMO_E2E_TLS=1 start_mail_account anna "$password" "$work/message.eml"
start_display
start_tray
write_settings 02=Autre 04=Courrier 08=Maison 09=anna "10=$password" "11=127.0.0.1:$port" \
    20=verifcpt1
start_tarvemo
wait_for_icon
known="$XDG_DATA_HOME/Molvane/Tarvemo/servers"

# count_in_log <text>: how many lines of the debug log hold the text.
count_in_log() { grep -c -- "$1" "$work/tarvemo.log" || true; }

# wait_for_log <text> <count>: waits until the text is on that many lines of the debug log.
wait_for_log() {
    for _ in $(seq 300); do [ "$(count_in_log "$1")" -ge "$2" ] && return 0; sleep 0.1; done
    cat "$work/tarvemo.log" >&2
    fail "the debug log never had \"$1\" $2 time(s)"
}

untrusted='account 1 failed: "certificat non reconnu par le système"'
wait_for_log "$untrusted" 1
xdotool search --name '^Confirmation$' >/dev/null 2>&1 && fail "the first check asked"

# verify_by_hand: "Vérifier..." from the tray menu, then the id of the question in $question.
verify_by_hand() {
    shown=$(count_in_log 'menu shown')
    xdotool mousemove --window "$icon" 4 4 click 3
    wait_for_log 'menu shown' $((shown + 1))
    sleep 0.3
    xdotool key Down Down Return
    question=""
    for _ in $(seq 200); do
        question=$(xdotool search --onlyvisible --name '^Confirmation$' 2>/dev/null | head -n 1)
        [ -n "$question" ] && break
        sleep 0.1
    done
    [ -n "$question" ] || { cat "$work/tarvemo.log" >&2; fail "no question about the certificate"; }
    sleep 0.3
}

# Return takes the default answer, which is "Non": the account fails and nothing is pinned.
verify_by_hand
xdotool windowfocus --sync "$question" key Return
wait_for_log "$untrusted" 2
grep -q '^pin ' "$known" 2>/dev/null && fail "the default answer pinned the certificate"

# "&Oui" through its shortcut: the certificate is pinned and the check goes on over STLS.
verify_by_hand
xdotool windowfocus --sync "$question" key alt+o
wait_for_log 'check done: "Vous avez 1 message"' 1
grep -q "^pin 127.0.0.1:$port [0-9a-f]\{64\}$" "$known" || fail "no pin for the server"
grep -q "^stls 127.0.0.1:$port$" "$known" || fail "STLS was not remembered"
[ "$(stat -c %a "$known")" = 600 ] || fail "the known-servers file is not private"
grep -q 'C: STLS' "$work/tarvemo.log" || fail "STLS was not used"
grep -q "$password" "$work/tarvemo.log" && fail "the password is in the debug log"
echo PASS
