#!/usr/bin/env bash
# Draws the device's two pictures (needs ImageMagick and the DejaVu fonts):
#   device/res/not_broadcasting.bmp  230 x 157, 24-bit: shown while nobody broadcasts
#   device/res/banner.bmp            800 x 50, 24-bit: over the picture of promotional accounts
# The results are committed; run this only to change the artwork.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
res="$root/device/res"

convert -size 230x157 gradient:'#1f3347'-'#0d1722' \
  -fill none -stroke '#4fa3e0' -strokewidth 2 -draw 'roundrectangle 8,8 221,148 10,10' \
  -stroke none -fill '#4fa3e0' -draw 'circle 115,52 115,34' \
  -fill '#0d1722' -draw 'polygon 106,42 106,62 128,52' \
  -font DejaVu-Sans-Bold -pointsize 17 -fill white -gravity north -annotate +0+84 'Tavlo Broadcast' \
  -font DejaVu-Sans -pointsize 12 -fill '#b8cbe0' -gravity north -annotate +0+110 'Not broadcasting right now' \
  -type TrueColor -define bmp:format=bmp3 -compress none "BMP3:$res/not_broadcasting.bmp"

convert -size 800x50 gradient:'#f29b1d'-'#d9480f' -rotate 90 -resize 800x50\! \
  -font DejaVu-Sans-Bold -pointsize 22 -fill white -gravity west -annotate +20+0 'Tavlo Broadcast' \
  -font DejaVu-Sans -pointsize 16 -fill white -gravity east -annotate +20+0 'Upgrade your account to remove this banner' \
  -type TrueColor -define bmp:format=bmp3 -compress none "BMP3:$res/banner.bmp"

identify "$res/not_broadcasting.bmp" "$res/banner.bmp"
