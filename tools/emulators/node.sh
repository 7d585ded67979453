#!/usr/bin/env bash
# Runs one of the scripts here with the installed emulator packages on the
# module path. Nothing started this way looks for hosts outside this machine:
# the Node clients are told there is no metadata server.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
dir="$("$here/dir.sh")"
[ -f "$dir/.installed" ] || { echo "emulators are not installed: run tools/setup.sh" >&2; exit 1; }
export NODE_PATH="$dir/node_modules"
export METADATA_SERVER_DETECTION=none
script="$1"; shift
case "$script" in /*) ;; *) script="$here/$script" ;; esac
exec node "$script" "$@"
