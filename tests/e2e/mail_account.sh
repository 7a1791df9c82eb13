# Shared by the end-to-end tests that need mail to check (source after lib.sh): a real POP3
# server with one account, and a stand-in mail program that records that it ran.

# start_mail_account <login> <password> <message file>...: sets $port.
start_mail_account() {
    helpers=$(dirname "$WRITE_SETTINGS")
    [ -x "$helpers/dovecot_for_e2e" ] || fail "dovecot_for_e2e is not built"
    "$helpers/dovecot_for_e2e" "$@" >"$work/port" 2>"$work/dovecot.log" &
    pids="$pids $!"
    for _ in $(seq 200); do [ -s "$work/port" ] && break; sleep 0.1; done
    [ -s "$work/port" ] || { cat "$work/dovecot.log" >&2; fail "dovecot did not start"; }
    port=$(cat "$work/port")
}

# make_mail_program <path>: a script that writes its number of arguments to $work/client.ran.
make_mail_program() {
    printf '#!/bin/sh\necho "$#" > "%s"\n' "$work/client.ran" >"$1"
    chmod 755 "$1"
}

# Waits for the mail program to have run, with no arguments.
expect_mail_program_ran() {
    for _ in $(seq 100); do [ -s "$work/client.ran" ] && break; sleep 0.1; done
    [ -s "$work/client.ran" ] || { cat "$work/tarvemo.log" >&2; fail "the mail program did not start"; }
    [ "$(cat "$work/client.ran")" = 0 ] || fail "the mail program got arguments"
}

# write_message <file> <subject>: a short message from Camille to anna.
write_message() {
    printf 'From: Camille <camille@exemple.org>\nTo: anna@exemple.org\nSubject: %s\nDate: Mon, 1 Jan 2024 10:00:00 +0000\n\nBonjour.\n' \
        "$2" >"$1"
}
