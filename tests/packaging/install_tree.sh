#!/bin/sh
# `cmake --install` into a temporary DESTDIR: the layout of a desktop program, a valid menu entry
# and AppStream data, a list of the installed files naming exactly those files, and the
# installed program starts, docks its icon and ends with "Quitter". Then the same install by
# another user, from this build tree which that user cannot write: it succeeds whole.
. "$(dirname "$0")/../e2e/lib.sh"
. "$(dirname "$0")/../e2e/mail_account.sh"
. "$(dirname "$0")/installed.sh"
build=${TARVEMO_BUILD_DIR:?path of the build tree}
prefix=/opt/tarvemo-test
manifest="$prefix/share/doc/tarvemo/install_manifest.txt"

# check_manifest <root>: the install's list names every file under <root>, and nothing else,
# by its installed path.
check_manifest() {
    [ -f "$1$manifest" ] || fail "no list of the installed files in $manifest"
    sort "$1$manifest" >"$work/manifest"
    find "$1" ! -type d | sed "s|^$1||" | sort >"$work/installed"
    diff "$work/manifest" "$work/installed" >"$work/manifest.diff" \
        || { cat "$work/manifest.diff" >&2; fail "the list differs from the files installed in $1"; }
}

DESTDIR="$work/root" cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 \
    || { cat "$work/install.log" >&2; fail "cmake --install failed"; }
check_layout "$work/root" "$prefix"
check_manifest "$work/root"
cp "$work/installed" "$work/installed-first"

# The other user: a user id that no account, group or file of the build tree has, in no group.
command -v setpriv >/dev/null || fail "setpriv is not installed"
[ "$(id -u)" = 0 ] || fail "installing as another user needs root"
uid=61000
while getent passwd "$uid" >/dev/null || getent group "$uid" >/dev/null \
    || [ -n "$(find "$build" -uid "$uid" -print -quit)" ]; do
    uid=$((uid + 1))
done
as_other() {
    setpriv --reuid="$uid" --regid="$uid" --clear-groups \
        env HOME="$work/other/home" TMPDIR="$work/other/home" "$@"
}
chmod 711 "$work"
mkdir -m 755 "$work/other"
mkdir "$work/other/root" "$work/other/home"
chown "$uid:$uid" "$work/other/root" "$work/other/home"

# What the test rests on: that user reads the build tree and can write nowhere in it.
as_other test -r "$build/cmake_install.cmake" || fail "user $uid cannot read the build tree $build"
writable=$(as_other find "$build" -writable -print -quit) || fail "user $uid cannot search the build tree"
[ -z "$writable" ] || fail "user $uid can write in the build tree ($writable): nothing to test"

as_other env DESTDIR="$work/other/root" cmake --install "$build" --prefix "$prefix" \
    >"$work/other.log" 2>&1 || status=$?
[ "${status:-0}" -eq 0 ] \
    || { cat "$work/other.log" >&2; fail "the install by user $uid ended with status $status"; }
! grep -q '^CMake Error' "$work/other.log" || { cat "$work/other.log" >&2; fail "the install logged an error"; }
check_layout "$work/other/root" "$prefix"
check_manifest "$work/other/root"
diff "$work/installed-first" "$work/installed" || fail "user $uid's install has other files"
[ -z "$(ls -A "$work/other/home")" ] || fail "the install left files in its temporary folder"

smoke_test "$work/root" "$prefix"
echo PASS
