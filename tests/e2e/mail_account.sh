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
    port=$(head -n 1 "$work/port")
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

# start_with_watched_account <password>: the program docked, watching the account "anna" on its
# own POP3 server, with an interval long enough that no periodic check comes during a test.
start_with_watched_account() {
    start_mail_account anna "$1"
    start_display
    start_tray
    write_settings 05=15 08=Maison 09=anna "10=$1" "11=127.0.0.1:$port" 20=verifcpt1
    start_tarvemo
    wait_for_icon
}

# start_account_with_message <password> <From> <Subject>: the account "anna" holding one message
# with that sender and subject.
start_account_with_message() {
    password=$1
    printf 'From: %s\nTo: anna@exemple.org\nSubject: %s\nDate: Mon, 1 Jan 2024 10:00:00 +0000\n\nBonjour.\n' \
        "$2" "$3" >"$work/message.eml"
    start_mail_account anna "$password" "$work/message.eml"
}

# The settings that watch that account and open the given "Autre" mail program; more values
# may follow.
account_settings() {
    client_program=$1
    shift
    write_settings 02=Autre "03=$client_program" 04=Courrier 08=Maison 09=anna "10=$password" \
        "11=127.0.0.1:$port" 20=verifcpt1 "$@"
}
