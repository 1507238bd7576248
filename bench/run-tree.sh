#!/usr/bin/env bash
# The benchmarks of one build tree, on the display the caller started:
#   run-tree.sh BUILD FRAMES STREAMED PACED SECONDS
# The recording benchmark records the screen through the client's graph (the
# device registered into the tree's prefix, an audio input from a private
# audio server) and adds the CPU of the rest of the stack over the recording:
# the prefix's wineserver and the display's X server, as the host's /proc
# counts them (under Wine the X server does the screen copies).
set -uo pipefail
build="$1" frames="$2" streamed="$3" paced="$4" seconds="$5"
tools=$(cd "$(dirname "$0")/../tools" && pwd)
rc=0
"$build/wine-run" "$build/bench/frame_path_bench.exe" "$frames" || rc=1
"$build/wine-run" "$build/bench/stream_bench.exe" "$streamed" "$paced" || rc=1
"$build/wine-run" "$build/bench/recording_bench.exe" encode "$frames" || rc=1

"$build/wine-run" regsvr32 /s "$build/device/TavloVirtualVideoDevice.ax" || rc=1
ticks() { [ -n "$1" ] && awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || echo 0; }
# The display's server is the caller's sibling; the prefix's wineserver is
# the one started for this prefix.
xserver=$(pgrep -P "$(ps -o ppid= -p "$PPID" | tr -d ' ')" -x Xvfb | head -n1)
server=$(for p in $(pgrep wineserver); do
  tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qx "WINEPREFIX=$build/wineprefix" && echo "$p"
done | head -n1)
file="$build/bench/recording.avi"
x0=$(ticks "$xserver") s0=$(ticks "$server")
out=$("$tools/with-pulseaudio" "$build/wine-run" "$build/bench/recording_bench.exe" record "$seconds" \
  "Z:$(echo "$file" | tr / '\\')") || rc=1
x1=$(ticks "$xserver") s1=$(ticks "$server")
echo "$out"
own=$(echo "$out" | sed -n 's/.*process CPU \([0-9.]*\) s.*/\1/p')
if [ -n "$own" ]; then
  awk -v own="$own" -v x=$((x1 - x0)) -v s=$((s1 - s0)) -v hz="$(getconf CLK_TCK)" -v frames="$((seconds * 30))" \
    'BEGIN { stack = own + (x + s) / hz;
             printf "record: whole stack %.1f s CPU (program %.1f, X server %.1f, wineserver %.1f) = %.2f ms a frame time\n",
                    stack, own, x / hz, s / hz, stack * 1000 / frames }'
fi
rm -f "$file"
exit $rc
