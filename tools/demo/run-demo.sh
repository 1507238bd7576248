#!/usr/bin/env bash
# The demo's run, started by scripts/demo.sh through the reference web
# service's launcher (TAVLO_WEBSERVICE_HTTP) on the display it chose:
#   run-demo.sh BUILD PREFIX OUT USER PASSWORD
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="$1" prefix="$2" out="$3" user="$4" password="$5"
export TAVLO_WINEPREFIX="$prefix"

win() { "$root/tools/wine-run" "$@"; }
winpath() { local p="${1//\//\\}"; echo "Z:$p"; }
step() { echo; echo "== $*"; }
# The client's audio start-up complains on machines without a sound card.
quiet() { "$@" 2>&1 | { grep -v '^ALSA lib' || true; }; }
driver() { quiet win "$(winpath "$build/tools/demo/client_driver.exe")" "$@"; }

# On every way out: the Wine programs the demo started end with the prefix's server.
viewer_pid=""
cleanup() {
  WINEPREFIX="$prefix" wineserver -k 2>/dev/null
  [ -z "$viewer_pid" ] || wait "$viewer_pid" 2>/dev/null
}
trap cleanup EXIT
failed() { echo; echo "demo: $*"; exit 1; }

# Waits for a file the viewer writes, as long as the viewer runs.
wait_for_picture() {
  for _ in $(seq 1 1200); do
    [ -f "$out/$1" ] && return 0
    kill -0 "$viewer_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

started=$(date +%s)
step "Creating a Wine prefix and installing Tavlo Broadcast with TavloBroadcastSetup.exe /S"
win "$(winpath "$build/installer/TavloBroadcastSetup.exe")" /S || failed "the installer failed"
echo "installed into C:\\Program Files\\Tavlo Broadcast; the device into system32 (64-bit) and syswow64 (32-bit)"

step "Starting the installed client against the reference web service at $TAVLO_WEBSERVICE_HTTP"
driver start 'C:\Program Files\Tavlo Broadcast\TavloBroadcastClient.exe' "$TAVLO_WEBSERVICE_HTTP" ||
  failed "the client did not start"

step "Signing in as '$user' (password '$password')"
driver sign-in "$user" "$password" || failed "the client did not sign in"

step "Opening the virtual camera in the camera viewer"
win "$(winpath "$build/tools/demo/camera_viewer.exe")" "$(winpath "$out")" &
viewer_pid=$!
wait_for_picture 1-not-broadcasting.png || failed "the viewer got no picture from the camera"

step "Switching broadcasting on"
driver switch on || failed "the broadcast did not switch on"
wait_for_picture 3-broadcasting.png || failed "the viewer saved no pictures of the broadcast"

step "Taking a screenshot of the main window with its preview"
driver screenshot "$(winpath "$out/main-window.png")" || failed "no screenshot"

step "Switching broadcasting off: the fixed picture fades back"
driver switch off || failed "the broadcast did not switch off"
wait "$viewer_pid"; rc=$?
viewer_pid=""
[ $rc -eq 0 ] || failed "the viewer ended with $rc"

step "Ending the client"
driver quit || failed "the client did not end"

echo
echo "The demo took $(( $(date +%s) - started )) s after the build. Pictures in $out:"
echo "  1-not-broadcasting.png                 the camera before the broadcast: the fixed picture"
echo "  2-broadcasting.png, 3-broadcasting.png the camera while broadcasting: the screen, with the client"
echo "                                         and the viewer's own window on it"
echo "  4-stopped-0.2s.png .. 6-stopped-2s.png the fixed picture fading back after the broadcast stopped"
echo "  contact-sheet.png                      all six side by side"
echo "  main-window.png                        the client's main window with its live preview"
echo "  TavloBroadcast.log                     the device's log in the viewer's process"
ls -1 "$out" | sed 's/^/    /'
