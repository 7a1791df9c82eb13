#!/bin/sh
# On a D-Bus tray, the real binary's item carries its picture at the sizes panels show, drawn at
# those sizes (not a 16 px picture scaled up), on a screen scaled twice as well; the picture of
# a mail program listed by the desktop goes with its theme name; a mail program with no picture
# of its own leaves the program's own.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/mail_account.sh"
start_session_bus no_services
. "$(dirname "$0")/sni.sh"
command -v compare >/dev/null || fail "ImageMagick is not installed"
PIXMAPS=$(dirname "$WRITE_SETTINGS")/sni_icon_pixmaps
[ -x "$PIXMAPS" ] || fail "sni_icon_pixmaps is not built"
artwork="$(cd "$(dirname "$0")/../../resources/main" && pwd)"

# A watched account keeps checks on: the pictures are not the deactivated ones.
start_account_with_message 'Sz5-sni-e2e' 'Camille <camille@exemple.org>' Photos

# run_item SETTINGS...: starts the program with these settings and waits for its item.
run_item() {
    account_settings "$work/bin/courrier" "$@"
    start_tarvemo
    wait_for_item
}

stop_item() {
    kill -TERM "$tarvemo_pid"
    expect_exit 0
}

# same_picture A B: true when the two pictures have the same pixels. Half-transparent edges
# may differ by a level: the bus carries straight alpha, the screen premultiplied.
same_picture() {
    [ "$(compare -metric AE -fuzz 1% "$1" "$2" null: 2>&1)" = 0 ]
}

# expect_artwork NAME: every picture the item sends is the artwork NAME drawn at that size.
expect_artwork() {
    rm -rf "$work/sent"
    "$PIXMAPS" "$item" "$work/sent" >"$work/sizes" || fail "cannot read IconPixmap"
    for size in 32 48 64 128; do
        grep -qx "$size" "$work/sizes" || fail "no $size px picture in IconPixmap ($(paste -sd ' ' "$work/sizes"))"
    done
    for size in $(cat "$work/sizes"); do
        same_picture "$work/sent/$size.png" "$artwork/$1-$size.png" \
            || fail "the $size px picture is not the $1 artwork at that size"
        if [ "$size" -gt 16 ]; then
            convert "$artwork/$1-16.png" -scale "${size}x${size}" "PNG32:$work/upscaled.png"
            same_picture "$work/sent/$size.png" "$work/upscaled.png" \
                && fail "the $size px picture is the 16 px one scaled up"
        fi
    done
    echo "$1: $(paste -sd ' ' "$work/sizes") px"
}

start_display
start_sni_tray

# The chosen client's own artwork, on a screen scaled twice.
QT_SCALE_FACTOR=2 run_item 02=ThunderBird
expect_artwork client2
item_property IconName | grep -q "(<''>,)" || fail "own artwork has a theme name"
stop_item

# A mail program with no picture of its own (a script the desktop does not list).
script="$work/bin/courrier"
mkdir -p "$work/bin"
make_program() { printf '#!/bin/sh\n' >"$1"; chmod 755 "$1"; }
make_program "$script"
run_item 02=Autre "03=$script" 04=Courrier
expect_artwork tarvemo
stop_item

# A mail program the desktop lists, with an icon from the theme.
listed="$work/bin/messagerie"
make_program "$listed"
theme="$XDG_DATA_HOME/icons/hicolor"
mkdir -p "$theme/48x48/apps" "$XDG_DATA_HOME/applications"
cp /usr/share/icons/hicolor/index.theme "$theme/" 2>/dev/null \
    || printf '[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps\n\n[48x48/apps]\nSize=48\nType=Fixed\n' >"$theme/index.theme"
convert -size 48x48 xc:'#2a9d3a' "PNG32:$theme/48x48/apps/messagerie-essai.png"
printf '[Desktop Entry]\nType=Application\nName=Messagerie\nExec=%s %%u\nIcon=messagerie-essai\n' \
    "$listed" >"$XDG_DATA_HOME/applications/messagerie-essai.desktop"
run_item 02=Autre "03=$listed" 04=Messagerie
item_property IconName | grep -q "messagerie-essai" || { item_property IconName >&2; fail "no theme name"; }
"$PIXMAPS" "$item" "$work/listed" >"$work/sizes" || fail "cannot read IconPixmap"
grep -qx 48 "$work/sizes" || fail "no 48 px picture of the theme icon"
grep -qx 64 "$work/sizes" && fail "the 48 px theme icon was scaled up to 64 px"
stop_item
echo PASS
