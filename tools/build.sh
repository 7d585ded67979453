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
if ! cmake --build "$build" -j "$(nproc)"; then
  # A class that gained Q_OBJECT in an existing target is sometimes missed by
  # AUTOMOC's incremental scan; rescan everything once before giving up.
  printf '[build] retrying after a full moc rescan\n'
  find "$build" -path '*_autogen/timestamp' -delete
  cmake --build "$build" -j "$(nproc)"
fi
