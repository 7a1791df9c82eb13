#!/bin/sh
# Draws the settings window's pictures with ImageMagick. Run from this folder to redraw them.
set -eu

# The yellow folder of the two file choices (16 x 16).
convert -size 16x16 xc:none \
    -fill "#e8b021" -stroke "#8a6408" -strokewidth 1 \
    -draw "polygon 1,3 6,3 7,5 14,5 14,13 1,13" \
    -fill "#f7d565" -draw "polygon 1,13 3,7 15,7 14,13" \
    PNG32:folder-16.png

# The loudspeaker that plays the chosen sound (17 x 17).
convert -size 17x17 xc:none \
    -fill "#3d4b5c" -stroke "#1d2530" -strokewidth 1 \
    -draw "polygon 2,6 5,6 9,2 9,14 5,10 2,10" \
    -fill none -stroke "#2a6fb0" -strokewidth 1 \
    -draw "arc 7,4 13,12 -60,60" -draw "arc 7,1 16,15 -60,60" \
    PNG32:sound-17.png

# powerbutton COLOUR OUTPUT: the start-with-the-session toggle (16 x 16).
powerbutton() {
    convert -size 16x16 xc:none \
        -fill "$1" -stroke "#202020" -strokewidth 1 -draw "circle 7.5,7.5 7.5,0.5" \
        -fill none -stroke white -strokewidth 2 -draw "arc 3.5,3.5 11.5,11.5 -50,230" \
        -draw "line 7.5,2 7.5,7" \
        "PNG32:$2"
}
powerbutton "#8a8f96" autostart-off-16.png
powerbutton "#2e9a3c" autostart-on-16.png

# Three 16 x 16 eyes side by side, one per state of the show/hide buttons: up, disabled, pressed.
set --
x=0
for iris in "#203040" "#a0a4a8" "#2a6fb0"; do
    c=$((x + 7))
    set -- "$@" -fill white -stroke "$iris" -strokewidth 1 -draw "ellipse $c,8 6,4 0,360" \
        -fill "$iris" -stroke none -draw "circle $c,8 $c,10"
    x=$((x + 16))
done
convert -size 48x16 xc:none "$@" PNG32:showhide-48x16.png

# The pointing hand over the sound picture; its hot spot is the finger tip at (6, 1).
convert -size 32x32 xc:none \
    -fill white -stroke black -strokewidth 1 \
    -draw "roundrectangle 4,0 8,14 2,2" \
    -draw "roundrectangle 4,10 20,24 3,3" \
    -draw "roundrectangle 8,8 12,14 2,2" \
    -draw "roundrectangle 12,9 16,14 2,2" \
    -draw "roundrectangle 16,10 20,15 2,2" \
    -draw "polygon 4,17 0,13 1,11 4,13" \
    -stroke none -draw "rectangle 5,11 19,23" \
    PNG32:hand-cursor-32.png
