#!/usr/bin/env bash
# The demo: Tavlo Broadcast's main job, end to end. Installs what is missing,
# builds both architectures and the installer, creates a fresh Wine prefix,
# installs the product with TavloBroadcastSetup.exe /S, starts the reference
# web service with a demo account, starts the installed client (on $DISPLAY
# when it is set, otherwise on a private Xvfb display), signs in and switches
# broadcasting on and off through the client's window, while a small webcam
# program of ours opens "Tavlo Virtual Video Device" and saves what it
# delivers. The pictures land in out/demo/; see tools/demo/run-demo.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/setup.sh
bash scripts/build.sh x86_64
bash scripts/build.sh i686
cmake --build build/x86_64 --target installer client_driver camera_viewer

out="$root/out/demo"
work="$root/build/demo"
rm -rf "$out" "$work/wineprefix"
mkdir -p "$out" "$work"

display=(tools/with-xvfb --)
[ -z "${DISPLAY:-}" ] || display=()
"${display[@]}" python3 tools/webservice/webservice.py run --state-dir "$work/webservice-state" \
  --account demo:broadcast -- \
  bash tools/demo/run-demo.sh "$root/build/x86_64" "$work/wineprefix" "$out" demo broadcast
