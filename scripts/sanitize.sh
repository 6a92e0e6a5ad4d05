#!/usr/bin/env bash
# Builds test programs with AddressSanitizer and UndefinedBehaviorSanitizer into build-asan/ (or
# $IXA_SANITIZE_BUILD_DIR) and runs each whole, with leak detection on and the third-party leaks of
# testing/sanitizers/lsan.supp left out. Fails when a program fails or any sanitizer reports.
# Usage: scripts/sanitize.sh [test program ...]; without names, the camera manager's, the cloud
# layer's and the audio DSP's. IXA_JOBS sets the parallel compiles and programs, IXA_CCACHE=0 turns
# ccache off (for measuring the build), as for build.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${IXA_SANITIZE_BUILD_DIR:-$root/build-asan}
jobs=${IXA_JOBS:-$(nproc)}

programs=("$@")
if ((${#programs[@]} == 0)); then
  programs=(remoteapp_manager_tests
    remoteapp_cloud_signing_tests remoteapp_cloud_download_tests remoteapp_cloud_upload_tests
    remoteapp_cloud_update_tests remoteapp_firmware_tests remoteapp_calibration_download_tests
    remoteapp_calibration_update_tests remoteapp_usage_log_tests remoteapp_activation_upload_tests
    remoteapp_firmware_report_tests remoteapp_statistics_upload_tests
    audio_dsp_core_tests audio_dsp_gain_tests audio_dsp_layout_tests audio_dsp_binaural_tests
    audio_dsp_spac_tests audio_dsp_spac_rendering_tests audio_dsp_table_tests audio_dsp_rendering_tests
    audio_dsp_trace_tests audio_dsp_lowcomplexity_tests audio_dsp_ambisonics_tests audio_dsp_encoder_tests
    audio_dsp_encoder_frame_tests audio_dsp_transport_tests audio_dsp_loudspeaker_tests
    audio_dsp_spac_sh_tests audio_dsp_allocation_tests audio_sdk_dsp_allocation_tests)
fi

started=$SECONDS
# Through build.sh and its compiler cache, with line tables only: enough for the reports' stacks, and the
# links stay fast. The build runs its own generators (pictures, tables), sanitized too: their leaks at exit
# are not what this run checks, and would stop the build.
ASAN_OPTIONS=detect_leaks=0 IXA_BUILD_DIR=$build IXA_BUILD_TARGETS="${programs[*]}" bash "$root/scripts/build.sh" \
  -DIXA_DEBUG_LEVEL=-g1 -DIXA_WERROR=OFF -DIXA_BUILD_BENCHMARKS=OFF -DIXA_SANITIZE=address,undefined
built=$SECONDS

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:halt_on_error=1
export LSAN_OPTIONS=suppressions=$root/testing/sanitizers/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export IXA_KERNEL_CACHE=$build/kernel-cache POCL_CACHE_DIR=$build/kernel-cache
mkdir -p "$build/kernel-cache" "$build/sanitize-logs"

# Runs one program whole, so that the leak check at its exit covers every case; prints its verdict.
run_one() {
  local program=$1 build=$2
  local path log status=0
  path=$(find "$build" -name "$program" -type f -perm -u+x | head -n 1)
  log=$build/sanitize-logs/$program.log
  (cd "$(dirname "$path")" && "$path") >"$log" 2>&1 || status=$?
  if ((status != 0)) || grep -qE "ERROR: (Address|Leak)Sanitizer|runtime error:" "$log"; then
    echo "sanitize.sh: FAILED $program (exit $status, log $log)"
    grep -E -A 30 "ERROR: (Address|Leak)Sanitizer|runtime error:|\[  FAILED  \]" "$log" | head -n 80
    return 1
  fi
  echo "sanitize.sh: clean $program"
}
export -f run_one

status=0
printf '%s\n' "${programs[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$1" "$2"' _ {} "$build" || status=$?
echo "sanitize.sh: build $((built - started)) s, runs $((SECONDS - built)) s, ${#programs[@]} programs"
exit "$status"
