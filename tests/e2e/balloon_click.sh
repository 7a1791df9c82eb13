#!/bin/sh
# The real binary, with one account on a real POP3 server, shows the first check's balloon about
# 5 s after start with the check's title; a click on the balloon starts the chosen "Autre" mail
# program.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/mail_account.sh"

password='Zq7-e2e-motdepasse'
cat >"$work/message.eml" <<'MAIL'
From: "<b>x</b> & co" <expediteur@exemple.org>
To: anna@exemple.org
Subject: <img src="file:///etc/passwd"> & demain
Date: Mon, 1 Jan 2024 10:00:00 +0000

Bonjour.
MAIL
start_mail_account anna "$password" "$work/message.eml"
# The mail program's name has a space.
client="$work/mon courrier"
make_mail_program "$client"

start_display
start_tray
write_settings 02=Autre "03=$client" 04=Courrier 08=Maison 09=anna "10=$password" \
    "11=127.0.0.1:$port" 20=verifcpt1
started=$(date +%s%N)
start_tarvemo
wait_for_icon

for _ in $(seq 300); do grep -q 'balloon shown:' "$work/tarvemo.log" && break; sleep 0.1; done
shown=$(date +%s%N)
grep -q 'balloon shown:' "$work/tarvemo.log" || { cat "$work/tarvemo.log" >&2; fail "no balloon"; }
elapsed=$(( (shown - started) / 1000000 ))
echo "balloon after ${elapsed} ms"
[ "$elapsed" -ge 4500 ] || fail "the balloon came ${elapsed} ms after start, before the first check"
grep -q 'balloon shown: Vous avez 1 message (information)' "$work/tarvemo.log" \
    || { cat "$work/tarvemo.log" >&2; fail "the balloon has the wrong title"; }
# The sender comes from the message header, decoded by the module loaded with the first header.
grep -q 'balloon text:.*<b>x</b> & co' "$work/tarvemo.log" \
    || { cat "$work/tarvemo.log" >&2; fail "the balloon does not name the sender"; }

# A click on the balloon's text opens the client.
wait_for_balloon
click_balloon 1

expect_mail_program_ran
grep -q "$password" "$work/tarvemo.log" && fail "the password is in the debug log"
echo PASS
