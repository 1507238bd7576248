#!/usr/bin/env bash
# Builds and runs the benchmarks on a private display, for both architectures:
#   bench/run.sh [frames per measurement] [unpaced frames to stream] [frames paced at 30 fps]
#                [seconds of recording]
# BENCH_ARCHS: the architectures to run (default "x86_64 i686").
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
rc=0
for arch in ${BENCH_ARCHS:-x86_64 i686}; do
  bash scripts/build.sh "$arch" >/dev/null
  build="$root/build/$arch"
  echo "== $arch"
  tools/with-xvfb -- bash -c '
    "$0" "$1" "$2" "$3" "$4" "$5"; rc=$?
    WINEPREFIX="$1/wineprefix" wineserver -k 2>/dev/null
    exit $rc' "$root/bench/run-tree.sh" "$build" "${1:-100}" "${2:-10000}" "${3:-600}" "${4:-60}" || rc=1
done
exit $rc
