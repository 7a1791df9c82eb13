#!/bin/sh
# An IMAP account beside a POP3 account on the same mailbox: the check composes exactly the
# texts it composes for the same mailbox watched twice over POP3, since an IMAP account counts
# its unseen messages and reads the oldest unseen one's header.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/mail_account.sh"

password='Im4-e2e-beside'
printf 'From: =?UTF-8?Q?Ren=C3=A9e?= <renee@exemple.org>\nTo: anna@exemple.org\nSubject: Compte rendu\nDate: Mon, 1 Jan 2024 10:00:00 +0000\n\nBonjour.\n' \
    >"$work/message.eml"
TARVEMO_E2E_IMAP=1 start_mail_account anna "$password" "$work/message.eml"
imap_port=$(sed -n '$p' "$work/port")
[ -n "$imap_port" ] || fail "the server gave no IMAP port"
start_display
start_tray

# check_done <server field of account 2>: the composed texts of the first check.
check_done() {
    write_settings 05=15 08=Maison 09=anna "10=$password" "11=127.0.0.1:$port" 20=verifcpt1 \
        12=Bureau 13=anna "14=$password" "15=$1" 21=cpt2verif
    start_tarvemo
    wait_for_icon
    wait_for_log 1 'check done:'
    grep -o 'check done:.*' "$work/tarvemo.log" | head -n 1
    kill "$tarvemo_pid"
    wait "$tarvemo_pid" 2>/dev/null || true
}

mixed=$(check_done "imap://127.0.0.1:$imap_port")
grep -q 'C: t[0-9]* UID SEARCH UNSEEN' "$work/tarvemo.log" \
    || { cat "$work/tarvemo.log" >&2; fail "account 2 was not checked over IMAP"; }
grep -q 'account 2 failed' "$work/tarvemo.log" && { cat "$work/tarvemo.log" >&2; fail "the IMAP account failed"; }
pop_only=$(check_done "127.0.0.1:$port")
[ -n "$mixed" ] || fail "no check composed"
echo "IMAP beside POP3: $mixed"
echo "POP3 twice:       $pop_only"
[ "$mixed" = "$pop_only" ] || fail "the texts differ"
echo "$mixed" | grep -q 'Vous avez 2 messages' || fail "the IMAP message is not counted"
echo PASS
