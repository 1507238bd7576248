#!/usr/bin/env bash
# Builds and runs the benchmarks on a private display: bench/run.sh [frames]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/build.sh x86_64 >/dev/null
build="$root/build/x86_64"
tools/with-xvfb -- bash -c '
  "$0/wine-run" "$0/bench/frame_path_bench.exe" "${1:-200}"; rc=$?
  WINEPREFIX="$0/wineprefix" wineserver -k 2>/dev/null
  exit $rc' "$build" "${1:-200}"
