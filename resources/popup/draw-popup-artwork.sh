#!/bin/sh
# Draws the popup window's pictures with ImageMagick and its sound with make-sound.py. Run from
# this folder to redraw them. The pictures are 18 x 18 with transparent corners, so they sit on
# the panel's pale yellow whatever shade the desktop gives it.
set -eu

# close-button FILE BACKGROUND CROSS: a rounded square (none for the picture at rest) with a cross.
close_button() {
    file=$1; bg=$2; cross=$3
    convert -size 18x18 xc:none \
        -fill "$bg" -stroke none -draw "roundrectangle 1,1 16,16 3,3" \
        -stroke "$cross" -strokewidth 2 -draw "line 5,5 12,12" -draw "line 12,5 5,12" \
        "PNG32:$file"
}

close_button close-rest.png none "#7d7d7d"
close_button close-hover.png "#f28c28" white
close_button close-pressed.png "#b85a0a" white

# A blue speech bubble with a white "i".
convert -size 18x18 xc:none \
    -fill "#2f6fc4" -stroke "#1c4a8a" -strokewidth 1 -draw "roundrectangle 1,1 16,12 4,4" \
    -stroke none -draw "polygon 4,12 9,12 4,16" \
    -fill white -draw "rectangle 8,3 9,4" -draw "rectangle 8,6 9,10" \
    "PNG32:information.png"

# A yellow warning triangle with a black "!".
convert -size 18x18 xc:none \
    -fill "#ffd21f" -stroke "#8a6a00" -strokewidth 1 -draw "polygon 9,1 17,16 1,16" \
    -fill black -stroke none -draw "rectangle 8,6 9,11" -draw "rectangle 8,13 9,14" \
    "PNG32:warning.png"

python3 make-sound.py Infobulle.wav
