#!/usr/bin/env bash
# Configures (once) and builds the project incrementally into build/.
#
#   tools/build.sh                  everything: programs, tests, benchmarks
#   tools/build.sh TARGET...        only these targets (and what they need)
#
# VELNORA_BUILD_DIR picks another build directory; VELNORA_CMAKE_ARGS adds
# options when it is configured.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VELNORA_BUILD_DIR:-$here/build}"
if [ ! -f "$build/build.ninja" ]; then
  printf '[build] configuring %s\n' "$build"
  launcher=()
  # ccache, where installed, shares compiled objects between clones and
  # build directories.
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" ${VELNORA_CMAKE_ARGS:-}
fi
printf '[build] building\n'
# Paths under the clone are hashed relative to it, and the build directory
# itself is left out of the hash, so other clones hit the cache.
export CCACHE_BASEDIR="$here" CCACHE_NOHASHDIR=1
# The precompiled headers are rebuilt with the tree; ccache may use them.
export CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime"
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build "$build" -j "$(nproc)" "${targets[@]}"
