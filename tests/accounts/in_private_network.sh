#!/bin/sh
# Runs a command in a network of its own, with only the loopback link, where a provider's mail
# server name leads to 127.0.0.1: the test's servers stand in for the provider's, and nothing the
# command starts can reach the real ones.
#   in_private_network.sh <command> [argument ...]
set -eu

fail() { echo "FAIL: $*" >&2; exit 1; }

[ "$#" -ge 1 ] || fail "usage: in_private_network.sh <command> [argument ...]"
for tool in unshare mount ip; do
    command -v "$tool" >/dev/null || fail "$tool is not installed"
done
[ "$(id -u)" = 0 ] || fail "a private network namespace needs root"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
printf '127.0.0.1 localhost imap.gmail.com\n::1 localhost\n' >"$work/hosts"

unshare --net --mount --propagation private sh -c '
    ip link set lo up || exit 1
    mount --bind "$1/hosts" /etc/hosts || exit 1
    getent hosts imap.gmail.com | grep -q "^127\.0\.0\.1" || exit 1
    shift
    exec "$@"
' sh "$work" "$@" || status=$?
exit "${status:-0}"
