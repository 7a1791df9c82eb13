#!/bin/sh
# Runs a command with a certificate authority of the test's own among the system's trusted ones,
# seen by that command alone: a private mount namespace where a copy of /etc/ssl/certs that
# also holds the authority lies over the real folder: under its subject hash, which is what
# Qt's on-demand lookup of the system's authorities reads (the bundle alone is not enough), and
# in the bundle, which other readers use. The machine's own trust store is never touched.
#   with_test_authority.sh <command> [argument ...]
# The command finds the authority's certificate and key in $TARVEMO_TEST_AUTHORITY/trusted.pem
# and trusted.key, and those of an authority outside the store in outside.pem and outside.key.
set -eu

fail() { echo "FAIL: $*" >&2; exit 1; }

[ "$#" -ge 1 ] || fail "usage: with_test_authority.sh <command> [argument ...]"
for tool in unshare mount openssl; do
    command -v "$tool" >/dev/null || fail "$tool is not installed"
done
[ "$(id -u)" = 0 ] || fail "a private mount namespace needs root"
[ -d /etc/ssl/certs ] || fail "/etc/ssl/certs is missing (install ca-certificates)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"

# make_authority <name>: a self-signed authority, valid for two days.
make_authority() {
    openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Tarvemo test $1 authority" \
        -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
        -keyout "$work/$1.key" -out "$work/$1.pem" 2>"$work/openssl.log" \
        || { cat "$work/openssl.log" >&2; fail "openssl could not make the $1 authority"; }
}
make_authority trusted
make_authority outside

cp -a /etc/ssl/certs "$work/certs"
cp "$work/trusted.pem" "$work/certs/tarvemo-test-authority.pem"
[ ! -f "$work/certs/ca-certificates.crt" ] || cat "$work/trusted.pem" >>"$work/certs/ca-certificates.crt"
openssl rehash "$work/certs" >/dev/null 2>&1 || fail "openssl rehash failed"
hash=$(openssl x509 -noout -hash -in "$work/trusted.pem")
[ -e "$work/certs/$hash.0" ] || fail "no subject hash link for the test authority"

export TARVEMO_TEST_AUTHORITY="$work"
# The shell inside checks that the authority is really in place before running the command.
unshare --mount --propagation private sh -c '
    mount --bind "$1/certs" /etc/ssl/certs || exit 1
    cmp -s "$1/trusted.pem" /etc/ssl/certs/tarvemo-test-authority.pem || exit 1
    shift
    exec "$@"
' sh "$work" "$@" || status=$?
exit "${status:-0}"
