# Checks of an installed Tarvemo (source after lib.sh and mail_account.sh). The tree is in
# $root$prefix; its files name paths under $prefix, as they will once installed there.

source_dir=${TARVEMO_SOURCE_DIR:?path of the source tree}
for tool in desktop-file-validate appstreamcli readelf identify man; do
    command -v "$tool" >/dev/null || fail "$tool is not installed"
done

# check_layout <root> <prefix>
check_layout() {
    tree="$1$2"
    for file in bin/tarvemo lib/tarvemo/tarvemo-launch \
        share/applications/tarvemo.desktop share/metainfo/fr.molvane.tarvemo.metainfo.xml \
        share/tarvemo/Web.htm share/tarvemo/Infobulle.wav share/man/man1/tarvemo.1.gz \
        share/doc/tarvemo/copyright; do
        [ -f "$tree/$file" ] || fail "$file is not installed"
    done
    [ -x "$tree/bin/tarvemo" ] && [ -x "$tree/lib/tarvemo/tarvemo-launch" ] \
        || fail "the program or its launcher is not executable"
    cmp -s "$tree/share/tarvemo/Web.htm" "$source_dir/resources/Web.htm" || fail "Web.htm differs"
    cmp -s "$tree/share/tarvemo/Infobulle.wav" "$source_dir/resources/popup/Infobulle.wav" \
        || fail "Infobulle.wav differs"

    # Every size of the artwork, in the folder of its real size.
    sizes=0
    for artwork in "$source_dir"/resources/main/tarvemo-[0-9]*.png; do
        size=${artwork##*/tarvemo-}
        size=${size%.png}
        icon="$tree/share/icons/hicolor/${size}x$size/apps/tarvemo.png"
        cmp -s "$artwork" "$icon" || fail "the ${size} px icon is not installed as $icon"
        [ "$(identify -format '%wx%h' "$icon")" = "${size}x$size" ] \
            || fail "the icon in ${size}x$size is $(identify -format '%wx%h' "$icon")"
        sizes=$((sizes + 1))
    done
    [ "$sizes" -ge 2 ] || fail "only $sizes icon sizes found in the artwork"
    installed=$(find "$tree/share/icons" -name 'tarvemo.*' | wc -l)
    scalable=$(ls "$source_dir"/resources/main/tarvemo*.svg 2>/dev/null | wc -l)
    [ "$installed" -eq $((sizes + scalable)) ] || fail "$installed icons installed for $sizes sizes"

    # The program links only system libraries: it has no run path, least of all into the build.
    runpath=$(readelf -d "$tree/bin/tarvemo" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]$/\2/p')
    [ -z "$runpath" ] || fail "the program's run path is '$runpath'"

    desktop-file-validate "$tree/share/applications/tarvemo.desktop" || fail "desktop entry invalid"
    grep -qx "Exec=$2/lib/tarvemo/tarvemo-launch" "$tree/share/applications/tarvemo.desktop" \
        || fail "the desktop entry does not start the launcher under $2"
    grep -qx 'Icon=tarvemo' "$tree/share/applications/tarvemo.desktop" || fail "wrong icon name"
    appstreamcli validate --no-net "$tree/share/metainfo/fr.molvane.tarvemo.metainfo.xml" \
        || fail "AppStream data invalid"

    page=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$tree/share/man/man1/tarvemo.1.gz" 2>"$work/man.err")
    [ ! -s "$work/man.err" ] || { cat "$work/man.err" >&2; fail "the manual page has errors"; }
    for wanted in "Molvane/Tarvemo.conf" "$2/lib/tarvemo/tarvemo-launch" "TARVEMO.lock" \
        "tarvemo.header" "$2/share/tarvemo/Web.htm"; do
        printf '%s' "$page" | grep -qF "$wanted" || fail "the manual page does not name $wanted"
    done
}

# smoke_test <root> <prefix>: the installed program on a display with a tray.
smoke_test() {
    tree="$1$2"
    launcher="$tree/lib/tarvemo/tarvemo-launch"
    start_display
    start_tray

    # Started by hand without its settings file, the program says its installation is
    # incomplete and ends after "OK", making no file.
    TARVEMO="$tree/bin/tarvemo"
    start_tarvemo
    error_box=""
    for _ in $(seq 100); do
        error_box=$(xdotool search --onlyvisible --name '^Erreur$' 2>/dev/null | head -n 1) || true
        [ -n "$error_box" ] && break
        sleep 0.1
    done
    [ -n "$error_box" ] || { cat "$work/tarvemo.log" >&2; fail "no installation message"; }
    xdotool windowfocus --sync "$error_box" key Return
    expect_exit 0
    [ ! -e "$settings" ] || fail "the program made its settings file"

    # The menu entry's launch makes the empty settings file, private, and starts the program.
    rmdir "$(dirname "$settings")"
    TARVEMO="$launcher"
    start_tarvemo
    wait_for_icon
    [ -f "$settings" ] && [ ! -s "$settings" ] || fail "the launcher did not make an empty settings file"
    [ "$(stat -c %a "$settings")" = 600 ] || fail "the settings file has mode $(stat -c %a "$settings")"
    kill -TERM "$tarvemo_pid"
    expect_exit 0

    # Configured: the launcher leaves the file alone, and "Quitter" ends the program.
    write_settings
    before=$(md5sum <"$settings")
    start_tarvemo
    wait_for_icon
    [ "$(md5sum <"$settings")" = "$before" ] || fail "the launcher changed the settings file"
    open_menu
    choose_quit

    # With mail waiting, the balloon names the sender: its header was decoded.
    start_mail_account anna motdepasse-e2e "$source_dir/tests/packaging/message.eml"
    write_settings 08=Maison 09=anna 10=motdepasse-e2e "11=127.0.0.1:$port" 20=verifcpt1
    start_tarvemo
    wait_for_icon
    for _ in $(seq 300); do grep -q 'balloon text:' "$work/tarvemo.log" && break; sleep 0.1; done
    grep -q 'balloon text:.*milie Durand' "$work/tarvemo.log" \
        || { cat "$work/tarvemo.log" >&2; fail "the balloon does not name the sender"; }
    # The libraries the running program has loaded, its Qt plugins among them.
    cp "/proc/$tarvemo_pid/maps" "$work/maps"
    kill -TERM "$tarvemo_pid"
    expect_exit 0
}
