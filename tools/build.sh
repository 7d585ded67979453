#!/usr/bin/env bash
# Configures (once) and builds the project incrementally into build/.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VELNORA_BUILD_DIR:-$here/build}"
if [ ! -f "$build/build.ninja" ]; then
  printf '[build] configuring %s\n' "$build"
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
printf '[build] building\n'
cmake --build "$build" -j "$(nproc)"
