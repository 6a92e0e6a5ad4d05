#!/usr/bin/env bash
# The libFuzzer targets, built with clang (ASan and UBSan) into build-fuzz/ (or $IXA_FUZZ_BUILD_DIR) with
# only what they need, through build.sh and its compiler cache. With IXA_FUZZ_LIBRARIES (the list a main build
# writes, build/fuzz-libraries.cmake) they link that build's uninstrumented libraries instead of building them.
# Usage:
#   scripts/fuzz.sh <name>_fuzz [seconds]   builds one fuzzer and runs it (120 s by default) on the corpus
#                                           build-fuzz/corpus/<name>_fuzz, which starts from its seeds
#   scripts/fuzz.sh build                   builds every fuzzer
#   scripts/fuzz.sh check <fuzzer> <seeds> <work folder> <seconds>
#                                           the test run's pass: the seeds, then seconds of new inputs
#                                           into an emptied work folder; fails on any crash, leak or hang
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${IXA_FUZZ_BUILD_DIR:-$root/build-fuzz}
command=${1:?usage: scripts/fuzz.sh <name>_fuzz [seconds] | build | check <fuzzer> <seeds> <folder> <seconds>}

# One hung input fails a run instead of stalling it, with room for a loaded machine (file operations were
# seen to stall for 20 s); libFuzzer's exit code says whether any input failed.
options=(-timeout=60 -rss_limit_mb=2048 -print_final_stats=1)
export LSAN_OPTIONS=suppressions=$root/testing/sanitizers/fuzz-leaks.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}

build_fuzzers() {
  CC=clang CXX=clang++ IXA_BUILD_DIR=$build IXA_BUILD_TARGETS="$1" bash "$root/scripts/build.sh" \
    -DIXA_BUILD_FUZZERS=ON -DIXA_BUILD_TESTS=OFF -DIXA_BUILD_BENCHMARKS=OFF -DIXA_WERROR=OFF \
    -DIXA_FUZZ_LIBRARIES="${IXA_FUZZ_LIBRARIES:-}"
}

case "$command" in
build)
  build_fuzzers ixa_fuzzers
  ;;
check)
  fuzzer=$(realpath "${2:?}") seeds=$(realpath "${3:?}") work=${4:?} seconds=${5:?}
  rm -rf "$work"
  mkdir -p "$work"
  cd "$work"
  exec "$fuzzer" "${options[@]}" -max_total_time="$seconds" "$work" "$seeds"
  ;;
*_fuzz)
  target=$command
  seconds=${2:-120}
  bash "$root/scripts/install-deps.sh"
  build_fuzzers "$target"
  fuzzer=$(find "$build" -name "$target" -type f -perm -u+x | head -n 1)
  seeds=$(find "$root/applications" "$root/common" "$root/platform" -type d -path "*/fuzz/seeds/${target%_fuzz}" |
    head -n 1)
  mkdir -p "$build/corpus/$target"
  cd "$build/corpus/$target"
  exec "$fuzzer" "${options[@]}" -max_total_time="$seconds" "$build/corpus/$target" ${seeds:+"$seeds"}
  ;;
*)
  echo "fuzz.sh: unknown command $command" >&2
  exit 2
  ;;
esac
