#!/usr/bin/env bash
# The product as a user gets it, in a fresh Wine prefix of its own, run by
# the reference web service's launcher (TAVLO_WEBSERVICE_HTTP):
#  1. TavloBroadcastSetup.exe /S installs every file where it belongs and
#     carries the product version;
#  2. a 64-bit and a 32-bit webcam program both list and open
#     "Tavlo Virtual Video Device";
#  3. the installed client signs in and broadcasts, and both programs read
#     frames of the screen from the device at the same time;
#  4. Uninstall.exe /S removes both registrations and every installed file and
#     leaves the user's settings.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)

while [ $# -gt 0 ]; do
  case "$1" in
    --installer) installer="$2" ;;
    --version) version="$2" ;;
    --reader64) reader64="$2" ;;
    --reader32) reader32="$2" ;;
    --driver) driver="$2" ;;
    --device64) device64="$2" ;;
    --device32) device32="$2" ;;
    --client64) client64="$2" ;;
    --work) work="$2" ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
  esac
  shift 2
done
: "${TAVLO_WEBSERVICE_HTTP:?run through tools/webservice/webservice.py run}"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }
check() {  # description, command...
  local what="$1"; shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}

for file in "$installer" "$reader64" "$reader32" "$driver"; do
  [ -f "$file" ] || { echo "FAIL: $file is missing (build both architectures, then the installer target)"; exit 1; }
done

rm -rf "$work"; mkdir -p "$work"
cd "$work" # the readers' device log lands here
export TAVLO_WINEPREFIX="$work/wineprefix"
prefix="$TAVLO_WINEPREFIX"
stop_wine() { WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true; }
trap stop_wine EXIT
win() { "$root/tools/wine-run" "$@"; }
winpath() { local p="${1//\//\\}"; echo "Z:$p"; }

programs="$prefix/drive_c/Program Files/Tavlo Broadcast"
system64="$prefix/drive_c/windows/system32/TavloVirtualVideoDevice.ax"
system32="$prefix/drive_c/windows/syswow64/TavloVirtualVideoDevice.ax"
menu="$prefix/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Tavlo Broadcast"
installed=("$programs/TavloBroadcastClient.exe" "$programs/TavloOverlayBlocker.exe" "$programs/TavloHook.dll"
           "$programs/Uninstall.exe" "$system64" "$system32"
           "$menu/Tavlo Broadcast.lnk" "$menu/Uninstall Tavlo Broadcast.lnk")

# 1. Silent install.
echo "== installing $(basename "$installer") into a fresh prefix"
out=$(win "$(winpath "$installer")" /S); rc=$?
[ -n "$out" ] && echo "$out"
[ $rc -eq 0 ] || { echo "FAIL: the installer ended with $rc"; exit 1; }
for file in "${installed[@]}"; do
  [ -f "$file" ] || fail "installed: ${file#"$prefix/"}"
done
check "the 64-bit device in the 64-bit system folder is the x86_64 build" cmp -s "$device64" "$system64"
check "the 32-bit device in the 32-bit system folder is the i686 build" cmp -s "$device32" "$system32"
check "the installed client is the x86_64 build" cmp -s "$client64" "$programs/TavloBroadcastClient.exe"
carried=$(win "$(winpath "$reader64")" version "$(winpath "$installer")" | tr -d '\r')
check "the installer carries the product version $version (it carries '$carried')" [ "$carried" = "$version" ]

# 2. Both architectures list and open the device.
for arch in 64 32; do
  reader_var="reader$arch"
  out=$(win "$(winpath "${!reader_var}")" list); rc=$?
  echo "$out" | sed "s/^/  $arch-bit: /"
  check "a $arch-bit program lists and opens \"Tavlo Virtual Video Device\"" [ $rc -eq 0 ]
  [ $arch = 32 ] || check "the 64-bit registration names the module in the 64-bit system folder" \
    grep -qix 'registered module: c:\\windows\\system32\\TavloVirtualVideoDevice.ax (present)' <<<"${out//$'\r'/}"
done

# 3. The installed client broadcasts; both programs read the screen at once.
echo "== the installed client against $TAVLO_WEBSERVICE_HTTP"
win "$(winpath "$reader64")" configure
client='C:\Program Files\Tavlo Broadcast\TavloBroadcastClient.exe'
if win "$(winpath "$driver")" start "$client" "$TAVLO_WEBSERVICE_HTTP" &&
   win "$(winpath "$driver")" sign-in alice wonderland &&
   win "$(winpath "$driver")" switch on; then
  pass "the installed client signed in and broadcasts"
  log64="$work/reader64.log"; log32="$work/reader32.log"
  win "$(winpath "$reader64")" stream x64 x86 >"$log64" 2>&1 & pid64=$!
  win "$(winpath "$reader32")" stream x86 x64 >"$log32" 2>&1 & pid32=$!
  wait $pid64; rc64=$?
  wait $pid32; rc32=$?
  cat "$log64" "$log32" | sed 's/^/  /'
  check "the 64-bit program reads the screen while the 32-bit one does" [ $rc64 -eq 0 ]
  check "the 32-bit program reads the screen while the 64-bit one does" [ $rc32 -eq 0 ]
  check "the broadcast switches off" win "$(winpath "$driver")" switch off
else
  fail "the installed client signed in and broadcasts"
fi
check "the client ends" win "$(winpath "$driver")" quit

# 4. Silent uninstall. The uninstaller runs on from a copy of itself after the
#    started program returns: wait for its last step, the product's key.
echo "== uninstalling"
win "$(winpath "$programs/Uninstall.exe")" /S || fail "Uninstall.exe /S ended with an error"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tavlo Broadcast'
for _ in $(seq 1 240); do
  win reg query "$uninstall_key" /reg:64 >/dev/null 2>&1 || break
  sleep 0.5
done
check "the uninstaller removed its key" bash -c "! '$root/tools/wine-run' reg query '$uninstall_key' /reg:64 >/dev/null 2>&1"
for file in "${installed[@]}"; do
  [ ! -e "$file" ] || fail "left behind: ${file#"$prefix/"}"
done
check "the installation folder is gone" [ ! -e "$programs" ]
check "the Start-menu folder is gone" [ ! -e "$menu" ]
for arch in 64 32; do
  reader_var="reader$arch"
  out=$(win "$(winpath "${!reader_var}")" list); rc=$?
  echo "$out" | sed "s/^/  $arch-bit: /"
  check "a $arch-bit program no longer finds the device nor its registration" [ $rc -eq 3 ]
done
check "the user's settings stay" win reg query 'HKCU\Software\Tavlo\Tavlo Broadcast' /v LoginUrl

echo
if [ $failures -eq 0 ]; then echo "installer end to end: all checks passed"; exit 0; fi
echo "installer end to end: $failures checks failed"
exit 1
