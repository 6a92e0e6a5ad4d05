#!/usr/bin/env bash
# Tries the main program without a camera: builds IxaRemote and the loopback camera and starts the
# program on this display against that camera and its live preview, with settings and a session bus of
# its own, all ended with it (see testing/wholeprogram/try_loopback.py). Lines typed here go to the camera: "power 1" (broadcasting),
# "stream stop" and "stream start" (its preview taken away and given back), "stream serial PC01004711"
# (its preview stamped as another camera's).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${IXA_BUILD_DIR:-$root/build}

bash "$root/scripts/install-deps.sh"
IXA_BUILD_TARGETS="IxaRemote loopback_camera_program ixa_test_bearer" bash "$root/scripts/build.sh"
exec /usr/bin/python3 "$root/testing/wholeprogram/try_loopback.py" "$build/applications/remote/remoteApp/IxaRemote" \
  "$build/testing/loopbackcamera/loopback_camera_program" "$build/testing/testbearer/plugins"
