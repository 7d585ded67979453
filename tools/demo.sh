#!/usr/bin/env bash
# Puts the demo catalogue (made by setup.sh into the data directory) into the
# embedded store. Merging keeps anything else the store holds.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
data_dir="${XDG_DATA_HOME:-$HOME/.local/share}/Velnora/velnora"
admin="${VELNORA_BUILD_DIR:-$here/build}/bin/velnora-admin"
echo "[demo] importing the demo catalogue into $data_dir"
"$admin" import --merge "$data_dir/demo/catalogue.json"
