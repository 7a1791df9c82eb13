#!/bin/sh
# Draws the main window's pictures with ImageMagick. Run from this folder to redraw them.
set -eu
out=main

# The sizes trays show the icon at (16 to 48 px), and twice that on high-density screens.
tray_sizes="16 22 24 32 48 64 128"

# envelope SIZE BACKGROUND FLAP OUTPUT
envelope() {
    s=$1; bg=$2; flap=$3; file=$4
    m=$((s / 8)); r=$((s - 1 - m)); b=$((s - 1 - s / 5)); t=$((s / 4)); c=$((s / 2))
    w=$((s > 32 ? s / 24 : 1))
    convert -size "${s}x${s}" xc:none \
        -fill "$bg" -stroke none -draw "roundrectangle 0,0 $((s - 1)),$((s - 1)) $((s / 4)),$((s / 4))" \
        -fill white -stroke "#203040" -strokewidth "$w" -draw "rectangle $m,$t $r,$b" \
        -fill "$flap" -draw "polygon $m,$t $r,$t $c,$(((t + b) / 2 + 1))" \
        "PNG32:$out/$file"
}

# The no-entry sign in the lower right quarter of a transparent picture, drawn on a 16 px grid.
noentry() {
    s=$1
    k=$(awk "BEGIN { print $s / 16 }")
    convert -size "${s}x${s}" xc:none -draw "scale $k,$k \
        fill '#d01010' stroke '#7a0000' stroke-width 1 circle 11.5,11.5 11.5,7.5 \
        fill white stroke none rectangle 9,11 14,12" \
        "PNG32:$out/noentry-$s.png"
}

for s in $tray_sizes; do
    envelope "$s" "#2a6fb0" "#cfe3f7" "tarvemo-$s.png"
    envelope "$s" "#1d8a99" "#bde8ee" "client1-$s.png"
    envelope "$s" "#d86a1c" "#fbd9bd" "client2-$s.png"
    noentry "$s"
done
envelope 32 "#8a8f96" "#e4e6e9" noclient-32.png
