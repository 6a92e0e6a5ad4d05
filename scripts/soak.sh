#!/usr/bin/env bash
# The live road's soak: the loopback preview stream through the decoder, the pipe and the provider
# for [minutes] (10 by default), a reconnection every minute and a burst of bad frames every two,
# with the process's resident memory, open descriptors and threads sampled each minute. Not in CI.
# Usage: scripts/soak.sh [minutes]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
minutes=${1:-10}
build=${IXA_BUILD_DIR:-$root/build}

if [[ ! -f "$build/build.ninja" ]]; then
  bash "$root/scripts/build.sh"
fi
cmake --build "$build" -j "${IXA_JOBS:-$(nproc)}" --target live_road_soak
export IXA_KERNEL_CACHE=${IXA_KERNEL_CACHE:-$build/kernel-cache}
export POCL_CACHE_DIR=${POCL_CACHE_DIR:-$IXA_KERNEL_CACHE}
export IXA_SOAK_MINUTES=$minutes
program=$build/applications/remote/remoteApp/sources/soak/live_road_soak
if [[ -n "${DISPLAY:-}" ]]; then
  exec "$program"
fi
exec xvfb-run -a -s "-screen 0 1920x1080x24" "$program"
