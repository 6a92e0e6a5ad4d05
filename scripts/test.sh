#!/usr/bin/env bash
# Installs dependencies, builds everything and runs all tests; exits non-zero on any failure.
# Tests that need a display get one from Xvfb when none is set.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${IXA_BUILD_DIR:-$root/build}
jobs=${IXA_JOBS:-$(nproc)}

bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"

run_ctest=(ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 300 "$@")
if [[ -z "${DISPLAY:-}" ]]; then
  xvfb-run -a -s "-screen 0 1920x1080x24" "${run_ctest[@]}"
else
  "${run_ctest[@]}"
fi
