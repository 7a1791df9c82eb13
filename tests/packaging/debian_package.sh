#!/bin/sh
# The Debian package: built with cpack, named tarvemo_<version>_amd64.deb, depending on what the
# binaries link (no build or test package), recommending the sound library it opens; its files
# unpacked into a temporary root pass the same checks and start-up as an installed tree, and
# lintian finds no error in it.
. "$(dirname "$0")/../e2e/lib.sh"
. "$(dirname "$0")/../e2e/mail_account.sh"
. "$(dirname "$0")/installed.sh"
build=${TARVEMO_BUILD_DIR:?path of the build tree}
version=${TARVEMO_VERSION:?version of the program}
for tool in cpack dpkg-deb dpkg-shlibdeps lintian; do
    command -v "$tool" >/dev/null || fail "$tool is not installed"
done

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1 \
    || { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb="$work/package/tarvemo_${version}_amd64.deb"
[ -f "$deb" ] || { ls "$work/package" >&2; fail "no $deb"; }

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package) $(field Version) $(field Architecture)" = "tarvemo $version amd64" ] \
    || fail "wrong package name, version or architecture"
depends=$(field Depends)
echo "Depends: $depends"
for library in libc6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6 \
    libsodium23 qt6-qpa-plugins libsndfile1; do
    printf '%s' "$depends" | grep -Eq "(^|, )$library( |,|$)" || fail "Depends lacks $library"
done
printf '%s' "$depends" | grep -Eiq -- '-dev\b|gtest|gmock|googletest|benchmark|dovecot|xvfb|trayer|cmake|canberra|xdg-utils' \
    && fail "Depends names a build, test or optional package: $depends"
printf '%s' "$depends" | grep -q gmime && fail "Depends names GMime, which nothing links: $depends"
recommends=$(field Recommends)
echo "Recommends: $recommends"
for package in libcanberra0 libcanberra-pulse qt6-translations-l10n xdg-utils; do
    printf '%s' "$recommends" | grep -Eq "(^|, )$package( |,|$)" || fail "$package is not recommended"
done

dpkg-deb -x "$deb" "$work/root"
check_layout "$work/root" /usr
outside=$(find "$work/root" -mindepth 1 -maxdepth 1 ! -name usr)
[ -z "$outside" ] || fail "the package installs outside /usr: $outside"
# dpkg keeps the list of the package's files; the list `cmake --install` writes is not packaged.
[ ! -e "$work/root/usr/share/doc/tarvemo/install_manifest.txt" ] || fail "the package has an install list"
# Stripped: no debugging sections left in the binaries.
readelf -S "$work/root/usr/bin/tarvemo" | grep -q '\.debug_info' && fail "the program is not stripped"

# lintian ends with 1 on an error tag, with 2 when it could not check the package.
lintian --tag-display-limit 0 --fail-on error "$deb" >"$work/lintian.log" 2>&1 \
    || { cat "$work/lintian.log" >&2; fail "lintian reports errors or did not run"; }
echo "lintian:"
cat "$work/lintian.log"

smoke_test "$work/root" /usr
# Every library the binaries, their Qt plugins and the libraries the program opens itself need
# comes with the package's Depends (libcanberra with its Recommends).
/usr/bin/python3 "$(dirname "$0")/depends_cover.py" "$deb" "$work/root" "$source_dir" "$work/maps" \
    || fail "Depends does not cover every library the program loads"
echo PASS
