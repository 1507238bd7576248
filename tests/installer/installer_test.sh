#!/usr/bin/env bash
# The product as a user gets it, in a fresh Wine prefix of its own (64-bit
# or 32-bit Windows), run by the reference web service's launcher
# (TAVLO_WEBSERVICE_HTTP):
#  1. TavloBroadcastSetup.exe /S installs every file where it belongs and
#     carries the product version;
#  2. webcam programs of every architecture the system runs (64-bit and
#     32-bit; 32-bit only on 32-bit Windows) list and open
#     "Tavlo Virtual Video Device";
#  3. the installed client signs in and broadcasts, and two programs (64-bit
#     and 32-bit where both run) read frames of the screen from the device at
#     the same time;
#  4. Uninstall.exe /S removes every registration and every installed file
#     and leaves the user's settings.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)

windows=64
while [ $# -gt 0 ]; do
  case "$1" in
    --windows) windows="$2" ;;
    --installer) installer="$2" ;;
    --version) version="$2" ;;
    --reader64) reader64="$2" ;;
    --reader32) reader32="$2" ;;
    --driver64) driver64="$2" ;;
    --driver32) driver32="$2" ;;
    --device64) device64="$2" ;;
    --device32) device32="$2" ;;
    --client64) client64="$2" ;;
    --client32) client32="$2" ;;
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

for file in "$installer" "$reader64" "$reader32" "$driver64" "$driver32"; do
  [ -f "$file" ] || { echo "FAIL: $file is missing (build both architectures, then the installer target)"; exit 1; }
done

rm -rf "$work"; mkdir -p "$work"
cd "$work" # the readers' device log lands here
export TAVLO_WINEPREFIX="$work/wineprefix"
export WINEARCH=win$windows
prefix="$TAVLO_WINEPREFIX"
stop_wine() { WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true; }
trap stop_wine EXIT
win() { "$root/tools/wine-run" "$@"; }
winpath() { local p="${1//\//\\}"; echo "Z:$p"; }

programs="$prefix/drive_c/Program Files/Tavlo Broadcast"
system="$prefix/drive_c/windows/system32/TavloVirtualVideoDevice.ax"
wow64="$prefix/drive_c/windows/syswow64/TavloVirtualVideoDevice.ax"
menu="$prefix/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Tavlo Broadcast"
installed=("$programs/TavloBroadcastClient.exe" "$programs/TavloOverlayBlocker.exe" "$programs/TavloHook.dll"
           "$programs/Uninstall.exe" "$system" "$menu/Tavlo Broadcast.lnk" "$menu/Uninstall Tavlo Broadcast.lnk"
           "$programs/profiles/Tavlo Screen 640x480.prx")
if [ "$windows" = 64 ]; then
  installed+=("$wow64")
  readers=("$reader64" "$reader32"); names=(64-bit 32-bit); driver="$driver64"
else
  readers=("$reader32" "$reader32"); names=(32-bit 32-bit); driver="$driver32"
fi

# 1. Silent install.
echo "== installing $(basename "$installer") on $windows-bit Windows (a fresh prefix)"
out=$(win "$(winpath "$installer")" /S); rc=$?
[ -n "$out" ] && echo "$out"
[ $rc -eq 0 ] || { echo "FAIL: the installer ended with $rc"; exit 1; }
for file in "${installed[@]}"; do
  [ -f "$file" ] || fail "installed: ${file#"$prefix/"}"
done
if [ "$windows" = 64 ]; then
  check "the device in the 64-bit system folder is the x86_64 build" cmp -s "$device64" "$system"
  check "the device in the 32-bit system folder is the i686 build" cmp -s "$device32" "$wow64"
  check "the installed client is the x86_64 build" cmp -s "$client64" "$programs/TavloBroadcastClient.exe"
else
  check "the device in the system folder is the i686 build" cmp -s "$device32" "$system"
  check "the installed client is the i686 build" cmp -s "$client32" "$programs/TavloBroadcastClient.exe"
fi
carried=$(win "$(winpath "$reader32")" version "$(winpath "$installer")" | tr -d '\r')
check "the installer carries the product version $version (it carries '$carried')" [ "$carried" = "$version" ]

# 2. Every architecture lists and opens the device; the registration in the
#    system's own view names the module in the system folder.
for i in 0 1; do
  [ $i -eq 0 ] || [ "${readers[1]}" != "${readers[0]}" ] || continue
  out=$(win "$(winpath "${readers[$i]}")" list); rc=$?
  echo "$out" | sed "s/^/  ${names[$i]}: /"
  check "a ${names[$i]} program lists and opens \"Tavlo Virtual Video Device\"" [ $rc -eq 0 ]
  [ $i -eq 0 ] && check "the registration names the module in the system folder" \
    grep -qix 'registered module: c:\\windows\\system32\\TavloVirtualVideoDevice.ax (present)' <<<"${out//$'\r'/}"
done

# 3. The installed client broadcasts; two programs read the screen at once.
echo "== the installed client against $TAVLO_WEBSERVICE_HTTP"
win "$(winpath "${readers[0]}")" configure
client='C:\Program Files\Tavlo Broadcast\TavloBroadcastClient.exe'
if win "$(winpath "$driver")" start "$client" "$TAVLO_WEBSERVICE_HTTP" &&
   win "$(winpath "$driver")" sign-in alice wonderland &&
   win "$(winpath "$driver")" switch on; then
  pass "the installed client signed in and broadcasts"
  win "$(winpath "${readers[0]}")" stream first second >"$work/first.log" 2>&1 & first=$!
  win "$(winpath "${readers[1]}")" stream second first >"$work/second.log" 2>&1 & second=$!
  wait $first; rc1=$?
  wait $second; rc2=$?
  cat "$work/first.log" "$work/second.log" | sed 's/^/  /'
  check "a ${names[0]} program reads the screen while a ${names[1]} one does" [ $rc1 -eq 0 ]
  check "a ${names[1]} program reads the screen while a ${names[0]} one does" [ $rc2 -eq 0 ]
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
view=/reg:$windows
for _ in $(seq 1 240); do
  win reg query "$uninstall_key" $view >/dev/null 2>&1 || break
  sleep 0.5
done
check "the uninstaller removed its key" bash -c "! '$root/tools/wine-run' reg query '$uninstall_key' $view >/dev/null 2>&1"
for file in "${installed[@]}"; do
  [ ! -e "$file" ] || fail "left behind: ${file#"$prefix/"}"
done
check "the installation folder is gone" [ ! -e "$programs" ]
check "the Start-menu folder is gone" [ ! -e "$menu" ]
for i in 0 1; do
  [ $i -eq 0 ] || [ "${readers[1]}" != "${readers[0]}" ] || continue
  out=$(win "$(winpath "${readers[$i]}")" list); rc=$?
  echo "$out" | sed "s/^/  ${names[$i]}: /"
  check "a ${names[$i]} program no longer finds the device nor its registration" [ $rc -eq 3 ]
done
check "the user's settings stay" win reg query 'HKCU\Software\Tavlo\Tavlo Broadcast' /v LoginUrl

echo
if [ $failures -eq 0 ]; then echo "installer end to end: all checks passed"; exit 0; fi
echo "installer end to end: $failures checks failed"
exit 1
