#!/usr/bin/env bash
# The demo: builds the product and shows the virtual video device working on
# a private display, as a webcam program sees it. The device is registered
# with regsvr32 into the build's Wine prefix; a small program finds it among
# the video input devices, opens it at 640 x 480 and grabs frames while nobody
# broadcasts, while the user broadcasts (the screen shows a test card), for a
# promotional account (banner) and after the broadcast stopped. The frames
# land in out/demo/ (as .png where ImageMagick is installed) next to the
# device's log "TavloBroadcast.log".
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/setup.sh
bash scripts/build.sh x86_64

out="$root/out/demo"
rm -rf "$out"; mkdir -p "$out"
build="$root/build/x86_64"
tools/with-xvfb -- bash -c '
  rc=0
  "$0/wine-run" regsvr32 /s "Z:$0/device/TavloVirtualVideoDevice.ax" || rc=1
  [ $rc -ne 0 ] || "$0/wine-run" "$0/tools/demo/device_demo.exe" "Z:$1" || rc=1
  "$0/wine-run" regsvr32 /s /u "Z:$0/device/TavloVirtualVideoDevice.ax" || true
  WINEPREFIX="$0/wineprefix" wineserver -k 2>/dev/null
  exit $rc' "$build" "$out"

if command -v convert >/dev/null 2>&1 && convert -version 2>/dev/null | grep -q ImageMagick; then
  for f in "$out"/*.bmp; do convert "$f" -alpha off "${f%.bmp}.png" && rm -f "$f"; done
fi
echo
echo "Frames and log in $out:"
ls -1 "$out"
