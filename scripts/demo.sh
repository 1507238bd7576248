#!/usr/bin/env bash
# The demo: builds the product and shows it working on a private display.
# For now it drives the device's capture core: a test card on the screen is
# captured whole, with the cursor and its highlight, and around the cursor;
# the frames land in out/demo/ (as .png when ImageMagick is there), next to the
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
  "$0/wine-run" "$0/tools/demo/capture_demo.exe" "Z:$1"; rc=$?
  WINEPREFIX="$0/wineprefix" wineserver -k 2>/dev/null
  exit $rc' "$build" "$out"

if command -v convert >/dev/null 2>&1 && convert -version 2>/dev/null | grep -q ImageMagick; then
  for f in "$out"/*.bmp; do convert "$f" -alpha off "${f%.bmp}.png" && rm -f "$f"; done
fi
echo
echo "Frames and log in $out:"
ls -1 "$out"
