#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ and runs one of them.
# Usage: scripts/fuzz.sh <target>_fuzz [seconds]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
target=${1:?usage: scripts/fuzz.sh <target>_fuzz [seconds]}
seconds=${2:-120}
build=$root/build-fuzz

bash "$root/scripts/install-deps.sh"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DIXA_BUILD_FUZZERS=ON -DIXA_BUILD_TESTS=OFF -DIXA_BUILD_BENCHMARKS=OFF
cmake --build "$build" -j "${IXA_JOBS:-$(nproc)}" --target "$target"
mkdir -p "$build/corpus/$target"
"$build/$(cd "$build" && find . -name "$target" -type f | head -n 1)" -max_total_time="$seconds" "$build/corpus/$target"
