#!/usr/bin/env bash
# Draws the program's two pictures with ImageMagick. Run it after changing a picture here and
# commit its output; the build does not run it.
#   MAINICON.png     32 x 32, 24 bits per pixel: the window's and the tray's icon
#   ProgramIcon.png  32 x 32, 16 colours: the About box's picture
set -euo pipefail
cd "$(dirname "$0")"

# A sheet of paper with a folded corner, handed across by a red arrow, on a tile in the main
# window's colour.
sheet=(
  -fill '#cbe8ef' -stroke '#2c6e80' -draw 'roundrectangle 0,0 31,31 5,5'
  -fill white -stroke '#404040' -draw 'polygon 5,4 17,4 22,9 22,27 5,27'
  -fill '#d0d0d0' -stroke '#404040' -draw 'polygon 17,4 17,9 22,9'
  -stroke '#7090a0' -draw 'line 8,13 18,13' -draw 'line 8,16 18,16' -draw 'line 8,19 15,19'
  -fill '#e02020' -stroke '#801010' -draw 'polygon 13,20 22,20 22,16 29,23 22,30 22,26 13,26'
)

convert -size 32x32 xc:'#cbe8ef' +antialias "${sheet[@]}" -strip -define png:color-type=2 \
  PNG24:MAINICON.png
convert -size 32x32 xc:'#cbe8ef' +antialias "${sheet[@]}" -strip +dither -colors 16 \
  PNG8:ProgramIcon.png
