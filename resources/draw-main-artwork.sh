#!/bin/sh
# Draws the main window's pictures with ImageMagick. Run from this folder to redraw them.
set -eu
out=main

# envelope SIZE BACKGROUND FLAP OUTPUT
envelope() {
    s=$1; bg=$2; flap=$3; file=$4
    m=$((s / 8)); r=$((s - 1 - m)); b=$((s - 1 - s / 5)); t=$((s / 4)); c=$((s / 2))
    convert -size "${s}x${s}" xc:none \
        -fill "$bg" -stroke none -draw "roundrectangle 0,0 $((s - 1)),$((s - 1)) $((s / 4)),$((s / 4))" \
        -fill white -stroke "#203040" -strokewidth 1 -draw "rectangle $m,$t $r,$b" \
        -fill "$flap" -draw "polygon $m,$t $r,$t $c,$(((t + b) / 2 + 1))" \
        "PNG32:$out/$file"
}

envelope 16 "#2a6fb0" "#cfe3f7" tarvemo-16.png
envelope 32 "#2a6fb0" "#cfe3f7" tarvemo-32.png
envelope 16 "#1d8a99" "#bde8ee" client1-16.png
envelope 32 "#1d8a99" "#bde8ee" client1-32.png
envelope 16 "#d86a1c" "#fbd9bd" client2-16.png
envelope 32 "#d86a1c" "#fbd9bd" client2-32.png
envelope 32 "#8a8f96" "#e4e6e9" noclient-32.png

# The no-entry sign in the lower right quarter of a transparent 16 x 16 picture.
convert -size 16x16 xc:none \
    -fill "#d01010" -stroke "#7a0000" -strokewidth 1 -draw "circle 11.5,11.5 11.5,7.5" \
    -fill white -stroke none -draw "rectangle 9,11 14,12" \
    "PNG32:$out/noentry-16.png"
