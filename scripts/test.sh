#!/usr/bin/env bash
# Installs what is needed, builds both architectures and runs every test under
# Wine: the main run on a 24-bit Xvfb display, the 16-bit capture tests on a
# second display of depth 16.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/setup.sh
bash scripts/build.sh x86_64
bash scripts/build.sh i686 -DTAVLO_BUILD_TESTS=OFF

build="$root/build/x86_64"
log24=$(mktemp); log16=$(mktemp)
trap 'rm -f "$log24" "$log16"' EXIT

run_ctest() {  # depth, log, ctest args...
  local depth="$1" log="$2"; shift 2
  set +e
  tools/with-xvfb --depth "$depth" -- bash -c '
    ctest --test-dir "$0" --output-on-failure -j2 "${@}"; rc=$?
    TAVLO_WINEPREFIX="$0/wineprefix" WINEPREFIX="$0/wineprefix" wineserver -k 2>/dev/null
    exit $rc' "$build" "$@" 2>&1 | tee "$log"
  local rc=${PIPESTATUS[0]}
  set -e
  return "$rc"
}

rc=0
run_ctest 24 "$log24" -LE depth16 || rc=1
run_ctest 16 "$log16" -L depth16 || rc=1

count() {  # prints "passed failed" from a ctest summary
  sed -n 's/.*tests passed, \([0-9]*\) tests\{0,1\} failed out of \([0-9]*\).*/\1 \2/p' "$1" | tail -n1
}
read -r f24 t24 <<<"$(count "$log24")" || true
read -r f16 t16 <<<"$(count "$log16")" || true
failed=$(( ${f24:-0} + ${f16:-0} ))
total=$(( ${t24:-0} + ${t16:-0} ))
echo
echo "all tests: $(( total - failed )) passed, $failed failed"
[ "$total" -gt 0 ] || rc=1
exit "$rc"
