#!/usr/bin/env bash
# Sets up, builds and runs every test. UI tests get a virtual X display.
#
#   ./test.sh [CTEST ARGS...]             the normal build, every test
#   ./test.sh --sanitize [CTEST ARGS...]  the library, programs and tests that
#                                         need no window, built with the
#                                         address and undefined-behaviour
#                                         sanitizers into build-sanitize/
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cd "$here"
./tools/setup.sh
if [ "${1:-}" = "--sanitize" ]; then
  shift
  export VELNORA_BUILD_DIR="$here/build-sanitize"
  export VELNORA_CMAKE_ARGS="-DVELNORA_SANITIZE=ON"
  ./tools/build.sh
  echo "[test] running the tests under the sanitizers"
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  export LSAN_OPTIONS="suppressions=$here/tools/lsan.supp:print_suppressions=0"
  ctest --test-dir build-sanitize --output-on-failure -j "$(nproc)" "$@"
  exit
fi
./tools/build.sh
echo "[test] running the tests"
export QT_QUICK_BACKEND=
export LIBGL_ALWAYS_SOFTWARE=1
xvfb-run -a -s "-screen 0 1280x800x24" \
  ctest --test-dir build --output-on-failure -j "$(nproc)" "$@"
