#!/usr/bin/env bash
# Builds and runs the benchmarks on a private display:
#   bench/run.sh [frames per measurement] [frames to stream]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/build.sh x86_64 >/dev/null
build="$root/build/x86_64"
tools/with-xvfb -- bash -c '
  rc=0
  "$0/wine-run" "$0/bench/frame_path_bench.exe" "$1" || rc=1
  "$0/wine-run" "$0/bench/stream_bench.exe" "$2" || rc=1
  WINEPREFIX="$0/wineprefix" wineserver -k 2>/dev/null
  exit $rc' "$build" "${1:-200}" "${2:-10000}"
