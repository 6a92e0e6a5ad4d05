#!/usr/bin/env bash
# Configures and builds the whole tree into build/ (or $IXA_BUILD_DIR).
# Compiles go through ccache when it is installed (IXA_CCACHE=0 turns it off), set up so that a fresh
# clone in another folder reuses the objects of an earlier build of the same sources; a CI run that finds
# the cache empty compiles without it. A CI run
# (CI=true) treats warnings as errors, keeps only line tables as debug information (links stay fast)
# and leaves the benchmarks to the CTest entry that builds and runs them once; IXA_BUILD_BENCHMARKS=ON
# builds them with everything there too. IXA_BUILD_TARGETS (names apart by spaces) builds only those targets
# and what they need.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${IXA_BUILD_DIR:-$root/build}
jobs=${IXA_JOBS:-$(nproc)}

options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
if [[ "${CI:-}" == "true" ]]; then
  options+=(-DIXA_WERROR=ON -DIXA_DEBUG_LEVEL=-g1 -DIXA_BUILD_BENCHMARKS="${IXA_BUILD_BENCHMARKS:-OFF}")
else
  options+=(-DIXA_WERROR=OFF -DIXA_DEBUG_LEVEL= -DIXA_BUILD_BENCHMARKS="${IXA_BUILD_BENCHMARKS:-ON}")
fi

# Compiles served from the cache and compiles made, from ccache's counters.
cache_counts() {
  ccache --print-stats 2>/dev/null |
    awk '$1 ~ /^(direct|preprocessed)_cache_hit$/ { hits += $2 } $1 == "cache_miss" { misses += $2 }
         END { print hits + 0, misses + 0 }'
}

# Objects in the cache, from ccache's counters.
cached_files() {
  ccache --print-stats 2>/dev/null | awk '$1 == "files_in_cache" { files = $2 } END { print files + 0 }'
}

# A CI run on a fresh machine finds the cache empty: every compile would miss, and a miss costs the
# preprocessing for the hash and the storing on top of the compile (the stitcher's library: 104 s of a
# core without the cache, 126 s into an empty one). IXA_CCACHE=1 uses it all the same, IXA_CCACHE=0 never.
use_ccache=false
want_ccache=${IXA_CCACHE:-}
if [[ -z "$want_ccache" ]]; then
  want_ccache=1
  if [[ "${CI:-}" == "true" ]] && command -v ccache >/dev/null 2>&1 && (($(cached_files) == 0)); then
    want_ccache=0
  fi
fi
if command -v ccache >/dev/null 2>&1 && [[ "$want_ccache" != "0" ]]; then
  use_ccache=true
  # Paths below the clone's root are hashed relative to it and the working folder is left out of the
  # hash, so another clone hits the same entries; the size holds two full builds. The sloppiness lets
  # the sources that include a precompiled header be cached too, and the inode cache keeps the hash of
  # each header (80 to 150 MB) from one compile to the next: 0.06 s a hit in place of 0.85 s.
  launcher="env;CCACHE_BASEDIR=$root;CCACHE_NOHASHDIR=true;CCACHE_MAXSIZE=${IXA_CCACHE_SIZE:-5G};CCACHE_SLOPPINESS=pch_defines,time_macros;CCACHE_INODECACHE=true;ccache"
  options+=(-DCMAKE_C_COMPILER_LAUNCHER="$launcher" -DCMAKE_CXX_COMPILER_LAUNCHER="$launcher")
  read -r hits_before misses_before < <(cache_counts)
else
  options+=(-UCMAKE_C_COMPILER_LAUNCHER -UCMAKE_CXX_COMPILER_LAUNCHER)
fi

cmake -S "$root" -B "$build" -G Ninja "${options[@]}" "$@"
targets=()
for target in ${IXA_BUILD_TARGETS:-}; do
  targets+=(--target "$target")
done
cmake --build "$build" -j "$jobs" "${targets[@]}"

if $use_ccache; then
  read -r hits_after misses_after < <(cache_counts)
  hits=$((hits_after - hits_before))
  compiles=$((hits + misses_after - misses_before))
  if ((compiles > 0)); then
    echo "build.sh: ccache served $hits of $compiles compiles ($((100 * hits / compiles)) %)"
  fi
fi
