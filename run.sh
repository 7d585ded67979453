#!/usr/bin/env bash
# Sets up, builds, puts the demo catalogue in the embedded store and starts
# the Velnora client.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cd "$here"
./tools/setup.sh --run
# Only the two programs; the tests are built by test.sh.
./tools/build.sh velnora velnora-admin
if [ -x tools/demo.sh ]; then
  ./tools/demo.sh
fi
echo "[run] starting velnora"
exec ./build/bin/velnora "$@"
