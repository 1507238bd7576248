#!/usr/bin/env bash
# Installs what is needed, builds both architectures and runs every test under
# Wine: the main runs of x86_64 and of i686 (the 32-bit device for 32-bit
# programs) side by side, each on a 24-bit Xvfb display of its own, then the
# x86_64 tests of a 16-bit display. The x86_64 main run also makes the
# installer from both trees and tests it end to end (label installer).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/setup.sh
bash scripts/build.sh x86_64
bash scripts/build.sh i686

logs=()
trap 'rm -f "${logs[@]}"' EXIT

new_log() { logs+=("$(mktemp)"); }

run_ctest() {  # name, log, build tree, depth, ctest args...: output lines prefixed with the name
  local name="$1" log="$2" build="$3" depth="$4"; shift 4
  set +e
  tools/with-xvfb --depth "$depth" -- bash -c '
    ctest --test-dir "$0" --output-on-failure -j2 "${@}"; rc=$?
    WINEPREFIX="$0/wineprefix" wineserver -k 2>/dev/null
    exit $rc' "$build" "$@" > "$log" 2>&1 &
  local ctest_pid=$!
  tail -n +1 --pid="$ctest_pid" -f "$log" | sed -u "s/^/[$name] /"
  wait "$ctest_pid"
  local rc=$?
  set -e
  return "$rc"
}

# The two architectures' runs share nothing (each tree has its own Wine
# prefix and wineserver, each run its own display) and mostly wait on Wine,
# so they run side by side; the 16-bit display tests follow.
rc=0
new_log; run_ctest x86_64 "${logs[-1]}" "$root/build/x86_64" 24 -LE depth16 & main64=$!
new_log; run_ctest i686 "${logs[-1]}" "$root/build/i686" 24 -LE depth16 & main32=$!
wait "$main64" || rc=1
wait "$main32" || rc=1
new_log; run_ctest depth16 "${logs[-1]}" "$root/build/x86_64" 16 -L depth16 || rc=1

failed=0; total=0
for log in "${logs[@]}"; do  # each ctest summary: "N% tests passed, F tests failed out of T"
  read -r f t <<<"$(sed -n 's/.*tests passed, \([0-9]*\) tests\{0,1\} failed out of \([0-9]*\).*/\1 \2/p' "$log" | tail -n1)" || true
  failed=$(( failed + ${f:-0} )); total=$(( total + ${t:-0} ))
done
echo
echo "all tests: $(( total - failed )) passed, $failed failed"
[ "$total" -gt 0 ] || rc=1
exit "$rc"
