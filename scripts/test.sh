#!/usr/bin/env bash
# Installs what is needed, builds both architectures and runs every test under
# Wine: for x86_64 the main run on a 24-bit Xvfb display and the 16-bit tests on
# a second display of depth 16; for i686 (the 32-bit device for 32-bit
# programs) the main run again. The x86_64 main run also makes the installer
# from both trees and tests it end to end (label installer).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/setup.sh
bash scripts/build.sh x86_64
bash scripts/build.sh i686

logs=()
trap 'rm -f "${logs[@]}"' EXIT

run_ctest() {  # build tree, depth, ctest args...
  local build="$1" depth="$2"; shift 2
  local log; log=$(mktemp); logs+=("$log")
  set +e
  tools/with-xvfb --depth "$depth" -- bash -c '
    ctest --test-dir "$0" --output-on-failure -j2 "${@}"; rc=$?
    WINEPREFIX="$0/wineprefix" wineserver -k 2>/dev/null
    exit $rc' "$build" "$@" 2>&1 | tee "$log"
  local rc=${PIPESTATUS[0]}
  set -e
  return "$rc"
}

rc=0
run_ctest "$root/build/x86_64" 24 -LE depth16 || rc=1
run_ctest "$root/build/x86_64" 16 -L depth16 || rc=1
run_ctest "$root/build/i686" 24 -LE depth16 || rc=1

failed=0; total=0
for log in "${logs[@]}"; do  # each ctest summary: "N% tests passed, F tests failed out of T"
  read -r f t <<<"$(sed -n 's/.*tests passed, \([0-9]*\) tests\{0,1\} failed out of \([0-9]*\).*/\1 \2/p' "$log" | tail -n1)" || true
  failed=$(( failed + ${f:-0} )); total=$(( total + ${t:-0} ))
done
echo
echo "all tests: $(( total - failed )) passed, $failed failed"
[ "$total" -gt 0 ] || rc=1
exit "$rc"
