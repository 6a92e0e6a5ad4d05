#!/usr/bin/env bash
# The whole program's soak: IxaRemote on an X server of its own against the loopback camera and
# its preview stream, the live grid shown for [minutes] (10 by default), the source switched off
# and on every minute and the stream lost and found again every second minute, with the program's
# resident memory, open descriptors, threads, shown sets and idle CPU sampled each minute (see
# applications/remote/remoteApp/soak/program_soak.py). IXA_SOAK_ROAD=1 also soaks the live road
# on its own afterwards (the decoder, the pipe and the provider in one test process, a
# reconnection every minute and bad frames every two). Not in CI.
# Usage: scripts/soak.sh [minutes]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
minutes=${1:-10}
build=${IXA_BUILD_DIR:-$root/build}

if [[ ! -f "$build/build.ninja" ]]; then
  bash "$root/scripts/build.sh"
fi
targets=(--target IxaRemote --target loopback_camera_program --target ixa_test_bearer)
if [[ "${IXA_SOAK_ROAD:-0}" == "1" ]]; then
  targets+=(--target live_road_soak)
fi
cmake --build "$build" -j "${IXA_JOBS:-$(nproc)}" "${targets[@]}"
export IXA_KERNEL_CACHE=${IXA_KERNEL_CACHE:-$build/kernel-cache}
export POCL_CACHE_DIR=${POCL_CACHE_DIR:-$IXA_KERNEL_CACHE}

# The program runs on an X server the soak starts for itself.
"$root/testing/owndisplay/run-on-own-display.sh" /usr/bin/python3 "$root/applications/remote/remoteApp/soak/program_soak.py" \
  "$build/applications/remote/remoteApp/IxaRemote" "$build/testing/loopbackcamera/loopback_camera_program" \
  "$build/testing/testbearer/plugins" --minutes "$minutes" --screenshots "$build/screenshots/ProgramSoak"

if [[ "${IXA_SOAK_ROAD:-0}" == "1" ]]; then
  export IXA_SOAK_MINUTES=$minutes
  program=$build/applications/remote/remoteApp/sources/soak/live_road_soak
  if [[ -n "${DISPLAY:-}" ]]; then
    "$program"
  else
    xvfb-run -a -s "-screen 0 1920x1080x24" "$program"
  fi
fi
