#!/usr/bin/env bash
# Configures and builds the whole tree into build/ (or $IXA_BUILD_DIR).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${IXA_BUILD_DIR:-$root/build}
jobs=${IXA_JOBS:-$(nproc)}
werror=OFF
[[ "${CI:-}" == "true" ]] && werror=ON

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DIXA_WERROR=$werror "$@"
cmake --build "$build" -j "$jobs"
