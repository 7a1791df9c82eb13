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

# CMake's list of what it installed names every installed file.
sed "s|^$work/root||" "$build/install_manifest.txt" | sort >"$work/manifest"
find "$work/root" ! -type d | sed "s|^$work/root||" | sort >"$work/installed"
diff "$work/manifest" "$work/installed" >"$work/manifest.diff" \
    || { cat "$work/manifest.diff" >&2; fail "install_manifest.txt differs from the installed files"; }

# A user who cannot write the build tree (another user's: here root's, installing as nobody)
# installs every file into a prefix of their own; nothing is written in the build tree, so CMake
# itself can only fail on its closing list of the installed files.
command -v setpriv >/dev/null || fail "setpriv is not installed"
other=$(mktemp -d)
chmod 755 "$other"
mkdir "$other/root" "$other/tmp"
chown nobody:nogroup "$other/root" "$other/tmp"
setpriv --reuid=nobody --regid=nogroup --clear-groups env HOME="$other/tmp" TMPDIR="$other/tmp" \
    DESTDIR="$other/root" cmake --install "$build" --prefix "$prefix" >"$work/nobody.log" 2>&1 || true
# Each error, from its "CMake Error" line to the next progress line, must be about that list.
other_errors=$(awk '/^CMake Error/ { if (block != "" && block !~ /install_manifest\.txt/) n++; block = $0; next }
    /^-- / { if (block != "" && block !~ /install_manifest\.txt/) n++; block = ""; next }
    block != "" { block = block $0 }
    END { if (block != "" && block !~ /install_manifest\.txt/) n++; print n + 0 }' "$work/nobody.log")
[ "$other_errors" -eq 0 ] \
    || { cat "$work/nobody.log" >&2; rm -rf "$other"; fail "the install by another user failed"; }
check_layout "$other/root" "$prefix"
find "$other/root" ! -type d | sed "s|^$other/root||" | sort >"$work/installed-by-other"
diff "$work/installed" "$work/installed-by-other" \
    || { rm -rf "$other"; fail "the other user's install has other files"; }
[ -z "$(ls -A "$other/tmp")" ] || { rm -rf "$other"; fail "the install left its stage folder"; }
rm -rf "$other"

smoke_test "$work/root" "$prefix"
echo PASS
