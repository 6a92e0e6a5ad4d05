#!/usr/bin/env bash
# Installs dependencies, builds everything and starts the main program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${IXA_BUILD_DIR:-$root/build}

bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"

program=$(find "$build" -type f -name IxaRemote -perm -u+x | head -n 1)
if [[ -z "$program" ]]; then
  echo "run: the build left no IxaRemote program in $build" >&2
  exit 1
fi
exec "$program" "$@"
