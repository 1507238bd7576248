#!/usr/bin/env bash
# Draws the client's pictures (needs ImageMagick and the DejaVu fonts):
#   client/res/app.ico            icon 128, 32 x 32 and 16 x 16: window and notification area
#   client/res/online.ico         icon 208, 16 x 16: status while signed in
#   client/res/offline.ico        icon 209, 16 x 16: status while signed out
#   client/res/switch_on.bmp      bitmap 220, 64 x 20: the broadcast switch, on
#   client/res/switch_off.bmp     bitmap 221, 64 x 20: the broadcast switch, off
#   client/res/recording.bmp      bitmap 215, 58 x 20: the blinking recording indicator
#   client/res/logo.bmp           bitmap 218, 147 x 54: the logo at the top of the window
#   client/res/record.ico         icon 214, 32 x 32: the recording dialog's picture, film with a record dot
#   client/res/microphone.ico     icon 217, 16 x 16: the audio input settings button
# Sizes follow the main window's layout in dialog units at 8-point MS Shell Dlg.
# The results are committed; run this only to change the artwork.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
res="$root/client/res"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The application's mark: a screen with a broadcast wave, on a rounded blue tile.
mark() {  # size output
  local s=$1 r=$(( $1 / 6 ))
  convert -size "${s}x${s}" xc:none -fill '#1f6fb2' -draw "roundrectangle 0,0 $((s-1)),$((s-1)) $r,$r" \
    -fill white -draw "rectangle $((s*2/10)),$((s*3/10)) $((s*8/10)),$((s*7/10))" \
    -fill '#1f6fb2' -draw "polygon $((s*4/10)),$((s*38/100)) $((s*4/10)),$((s*62/100)) $((s*62/100)),$((s/2))" \
    -fill white -draw "rectangle $((s*45/100)),$((s*7/10)) $((s*55/100)),$((s*8/10))" "$2"
}
mark 32 "$tmp/app32.png"
mark 16 "$tmp/app16.png"
convert "$tmp/app32.png" "$tmp/app16.png" "$res/app.ico"

dot() {  # colour output
  convert -size 16x16 xc:none -fill "$1" -stroke '#333333' -draw 'circle 7.5,7.5 7.5,2' "$2"
}
dot '#2fb344' "$tmp/online.png"
dot '#9aa0a6' "$tmp/offline.png"
convert "$tmp/online.png" "$res/online.ico"
convert "$tmp/offline.png" "$res/offline.ico"

switch() {  # label fill knob-x output
  convert -size 64x20 xc:white -fill "$2" -draw 'roundrectangle 0,0 63,19 9,9' \
    -fill white -draw "circle $3,9.5 $3,2.5" \
    -font DejaVu-Sans-Bold -pointsize 10 -fill white -gravity "$5" -annotate +8+0 "$1" \
    -type TrueColor -define bmp:format=bmp3 -compress none "BMP3:$4"
}
switch 'ON' '#2fb344' 53 "$res/switch_on.bmp" west
switch 'OFF' '#9aa0a6' 10 "$res/switch_off.bmp" east

convert -size 58x20 xc:white -fill '#d93025' -draw 'circle 9,9.5 9,3.5' \
  -font DejaVu-Sans-Bold -pointsize 10 -fill '#d93025' -gravity west -annotate +20+0 'REC' \
  -type TrueColor -define bmp:format=bmp3 -compress none "BMP3:$res/recording.bmp"

mark 40 "$tmp/logo_mark.png"
convert -size 147x54 xc:white "$tmp/logo_mark.png" -gravity west -geometry +4+0 -composite \
  -font DejaVu-Sans-Bold -pointsize 15 -fill '#1f3347' -gravity northwest -annotate +50+10 'Tavlo' \
  -font DejaVu-Sans -pointsize 12 -fill '#1f6fb2' -gravity northwest -annotate +50+28 'Broadcast' \
  -type TrueColor -define bmp:format=bmp3 -compress none "BMP3:$res/logo.bmp"

# A strip of film with a red record dot.
convert -size 32x32 xc:none -fill '#3c4043' -draw 'roundrectangle 1,5 30,26 3,3' \
  -fill white -draw 'rectangle 4,7 6,8' -draw 'rectangle 10,7 12,8' -draw 'rectangle 16,7 18,8' \
  -draw 'rectangle 22,7 24,8' -draw 'rectangle 4,23 6,24' -draw 'rectangle 10,23 12,24' \
  -draw 'rectangle 16,23 18,24' -draw 'rectangle 22,23 24,24' \
  -fill '#d93025' -stroke white -draw 'circle 15.5,15.5 15.5,10.5' "$tmp/record.png"
convert "$tmp/record.png" "$res/record.ico"

# A microphone on its stand.
convert -size 16x16 xc:none -fill '#5f6368' -draw 'roundrectangle 5,1 10,9 2,2' \
  -fill none -stroke '#5f6368' -draw 'arc 3,4 12,12 0,180' \
  -stroke none -fill '#5f6368' -draw 'rectangle 7,12 8,13' -draw 'rectangle 4,14 11,14' "$tmp/microphone.png"
convert "$tmp/microphone.png" "$res/microphone.ico"

identify "$res"/*
