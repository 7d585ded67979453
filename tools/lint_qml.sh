#!/usr/bin/env bash
# Runs qmllint over every QML file of the app against the built module
# (build it first with tools/build.sh).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VELNORA_BUILD_DIR:-$here/build}"
# qmllint finds a module in <import dir>/<URI>; the module is built in src/.
imports="$build/qmllint-imports"
mkdir -p "$imports"
ln -sfn "$build/src" "$imports/Velnora"
cd "$here/src"
find . -name '*.qml' -print0 | sort -z |
  xargs -0 /usr/lib/qt6/bin/qmllint -I "$imports" -I /usr/lib/x86_64-linux-gnu/qt6/qml "$@"
