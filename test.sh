#!/usr/bin/env bash
# Sets up, builds and runs every test. UI tests get a virtual X display.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cd "$here"
./tools/setup.sh
./tools/build.sh
echo "[test] running the tests"
export QT_QUICK_BACKEND=
export LIBGL_ALWAYS_SOFTWARE=1
xvfb-run -a -s "-screen 0 1280x800x24" \
  ctest --test-dir build --output-on-failure -j "$(nproc)" "$@"
