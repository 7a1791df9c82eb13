#!/bin/sh
# `cmake --install` into a temporary DESTDIR: the layout of a desktop program, a valid menu entry
# and AppStream data, and the installed program starts, docks its icon and ends with "Quitter".
. "$(dirname "$0")/../e2e/lib.sh"
. "$(dirname "$0")/../e2e/mail_account.sh"
. "$(dirname "$0")/installed.sh"
build=${TARVEMO_BUILD_DIR:?path of the build tree}
prefix=/opt/tarvemo-test

DESTDIR="$work/root" cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 \
    || { cat "$work/install.log" >&2; fail "cmake --install failed"; }
check_layout "$work/root" "$prefix"
smoke_test "$work/root" "$prefix"
echo PASS
