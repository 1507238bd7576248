#!/usr/bin/env bash
# Configures and builds one architecture: build.sh x86_64|i686 [extra cmake args]
# TAVLO_BUILD_DIR: the folder that holds the build trees (default: build/).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
arch="${1:-x86_64}"; shift || true
build="${TAVLO_BUILD_DIR:-$root/build}/$arch"
# Several work trees on one machine share compiled objects through ccache
# when it is installed; paths below the trees' common parent compare equal.
launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(dirname "$root")}"
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-$arch.cmake" "${launcher[@]}" "$@" >/dev/null
cmake --build "$build" -j"$(nproc)"
