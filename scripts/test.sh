#!/usr/bin/env bash
# Installs dependencies, builds everything and runs all tests; exits non-zero on any failure.
# Tests that need a display get one from Xvfb when none is set. Every test process of the run shares
# one OpenCL kernel cache in the build tree, so each program is compiled once per run. After the CTest
# summary the run prints its slowest tests and its time per label, and last, after a failure, why each
# failed test failed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${IXA_BUILD_DIR:-$root/build}
# Tests run two to a core: most of a test's time is waiting (for its timers, its peers, the X server), and
# one to a core left two cores half idle through the QML tests (261 s at two at a time, 136 s at four). The
# heavy ones still run one at a time (their resource lock). Past 16 at once no more run than there are
# cores, so that a large machine's run keeps the memory of 16 OpenCL and QML tests at a time (a gigabyte
# or so each). IXA_TEST_JOBS sets the number.
cores=${IXA_JOBS:-$(nproc)}
paired=$((2 * cores < 16 ? 2 * cores : 16))
test_jobs=${IXA_TEST_JOBS:-$((paired > cores ? paired : cores))}

started=$SECONDS
bash "$root/scripts/install-deps.sh"
installed=$SECONDS
bash "$root/scripts/build.sh"
built=$SECONDS

export IXA_KERNEL_CACHE=$build/kernel-cache
export POCL_CACHE_DIR=$IXA_KERNEL_CACHE
mkdir -p "$IXA_KERNEL_CACHE"
results=$build/test-results.xml
# Runs the command on this display, or on an X server of its own when there is none.
with_display() {
  if [[ -z "${DISPLAY:-}" ]]; then
    xvfb-run -a -s "-screen 0 1920x1080x24" "$@"
  else
    "$@"
  fi
}
status=0
with_display ctest --test-dir "$build" --output-on-failure -j "$test_jobs" --timeout 300 --output-junit "$results" "$@" ||
  status=$?
tested=$SECONDS

if [[ -f "$results" ]]; then
  # Listing the tests' labels may run test discovery again (the run's own reconfigure check rewrites
  # the discovery scripts), and some test programs need a display for that.
  with_display python3 "$root/scripts/test-times.py" "$build" "$results" 15 || true
fi
echo "test.sh: install $((installed - started)) s, build $((built - installed)) s, tests $((tested - built)) s"
# Last, so that a log read from its tail still says why a test failed.
if [[ -f "$results" && "$status" -ne 0 ]]; then
  python3 "$root/scripts/test-failures.py" "$results" 5 25 || true
fi
exit "$status"
