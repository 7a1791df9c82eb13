#!/bin/sh
# The real binary where the system trusts a test authority (run through
# tests/support/with_test_authority.sh), against real servers: a certificate that authority
# signed is trusted over pop3s:// and over STLS, with no question and no pin, and the password
# never goes in clear; another name, an expired certificate and an authority outside the
# system's store fail with their reasons; a pin overrides neither the name nor the date.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/mail_account.sh"

[ -n "${TARVEMO_TEST_AUTHORITY:-}" ] || fail "run through tests/support/with_test_authority.sh"
cmp -s "$TARVEMO_TEST_AUTHORITY/trusted.pem" /etc/ssl/certs/tarvemo-test-authority.pem \
    || fail "the system's trust store does not hold the test authority"
command -v openssl >/dev/null || fail "openssl is not installed"

password='Zq7-e2e-systeme'
cat >"$work/message.eml" <<'MAIL'
From: Anna <anna@exemple.org>
Subject: Signé

Bonjour.
MAIL

# start_server <name> <certificate kind>: a server for anna whose certificate for localhost is
# of that kind (see dovecot_for_e2e); its plain and pop3s ports in $<name>_port and $<name>_tls.
start_server() {
    helpers=$(dirname "$WRITE_SETTINGS")
    TARVEMO_E2E_TLS=$2 "$helpers/dovecot_for_e2e" anna "$password" "$work/message.eml" \
        >"$work/$1.ports" 2>"$work/$1.log" &
    pids="$pids $!"
    for _ in $(seq 200); do [ "$(wc -l <"$work/$1.ports")" -ge 2 ] && break; sleep 0.1; done
    [ "$(wc -l <"$work/$1.ports")" -ge 2 ] || { cat "$work/$1.log" >&2; fail "server $1 did not start"; }
    eval "$1_port=$(sed -n 1p "$work/$1.ports") $1_tls=$(sed -n 2p "$work/$1.ports")"
}

# fingerprint <port>: the SHA-256 of the certificate served there, as the known-servers file
# holds it.
fingerprint() {
    openssl s_client -connect "127.0.0.1:$1" -servername localhost </dev/null 2>/dev/null \
        | openssl x509 -noout -fingerprint -sha256 | sed 's/.*=//; s/://g' | tr 'A-F' 'a-f'
}

known="$XDG_DATA_HOME/Molvane/Tarvemo/servers"

# pin <server> <port serving its certificate>: the user trusted that certificate for the server.
pin() {
    digest=$(fingerprint "$2")
    [ ${#digest} = 64 ] || fail "no certificate on port $2"
    mkdir -p "$(dirname "$known")"
    echo "pin $1 $digest" >>"$known"
    chmod 600 "$known"
}

# watch_three <server 1> <server 2> <server 3>: the settings that watch anna on each.
watch_three() {
    write_settings 05=15 08=Un 09=anna "10=$password" "11=$1" 20=verifcpt1 \
        12=Deux 13=anna "14=$password" "15=$2" 21=cpt2verif \
        16=Trois 17=anna "18=$password" "19=$3" 22=3verifcpt
}

# expect_failure <account> <reason>: the check's log says that the account failed for that reason.
expect_failure() {
    grep -q "account $1 failed: \"$2\"" "$work/tarvemo.log" \
        || { cat "$work/tarvemo.log" >&2; fail "account $1 did not fail with \"$2\""; }
}

start_server trusted trusted
start_server expired expired
start_server outside outside
start_display
start_tray

# 1. The trusted server over pop3s:// and over STLS; the same over pop3s:// by its address,
# which the certificate does not name, with that very certificate pinned.
pin "127.0.0.1:$trusted_tls" "$trusted_tls"
watch_three "pop3s://localhost:$trusted_tls" "localhost:$trusted_port" \
    "pop3s://127.0.0.1:$trusted_tls"
start_tarvemo
wait_for_icon
wait_for_log 1 'check done:'
expect_failure 3 'échec du chiffrement TLS (certificat établi pour un autre nom)'
grep -q 'account [12] failed' "$work/tarvemo.log" && { cat "$work/tarvemo.log" >&2; fail "a trusted server failed"; }
grep -q 'check done: "Vous avez 2 messages"' "$work/tarvemo.log" || fail "the mail was not counted"
grep -q 'C: STLS' "$work/tarvemo.log" || fail "STLS was not used"
grep -q 'sans chiffrement' "$work/tarvemo.log" && fail "a password went in clear"
grep -q "^stls localhost:$trusted_port$" "$known" || fail "STLS was not remembered"
[ "$(grep -c '^pin ' "$known")" = 1 ] || fail "the program pinned a certificate"

# "Vérifier...": a check the user asked for may ask about certificates; here it has nothing to ask.
open_menu
sleep 0.3
xdotool key Down Down Return
wait_for_log 2 'check done:'
sleep 0.5
xdotool search --name '^Confirmation$' >/dev/null 2>&1 && fail "a question was asked"
[ "$(grep -c 'account 3 failed' "$work/tarvemo.log")" = 2 ] || fail "the pin overrode the name"
kill "$tarvemo_pid"
expect_exit 0

# 2. An expired certificate over pop3s://, an authority outside the store, and the expired
# certificate over STLS with that very certificate pinned.
pin "localhost:$expired_port" "$expired_tls"
: >"$work/tarvemo.log"
watch_three "pop3s://localhost:$expired_tls" "pop3s://localhost:$outside_tls" \
    "localhost:$expired_port"
start_tarvemo
wait_for_icon
wait_for_log 1 'check done:'
expect_failure 1 'échec du chiffrement TLS (certificat expiré)'
expect_failure 2 'certificat non reconnu par le système'
expect_failure 3 'échec du chiffrement TLS (certificat expiré)'
grep -q 'C: USER' "$work/tarvemo.log" && fail "a login went to a server that failed its certificate"
grep -q "$password" "$work/tarvemo.log" && fail "the password is in the debug log"
echo PASS
