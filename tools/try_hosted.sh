#!/usr/bin/env bash
# Runs the app against the hosted backend's protocols on this machine alone:
# starts the account and document store emulators on 127.0.0.1, imports the
# demo catalogue into the store with velnora-admin, and starts the app
# with a settings file naming the emulators' demo project. Both emulators are
# stopped (by their process ids) when the app closes; they keep nothing.
#
#   tools/try_hosted.sh            (after ./run.sh or ./test.sh has built the app)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VELNORA_BUILD_DIR:-$here/build}"
auth_port="${VELNORA_AUTH_PORT:-9099}"
store_port="${VELNORA_STORE_PORT:-8080}"
emu="$here/tools/emulators"
work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

wait_ready() {  # <log file> <process id>
  for _ in $(seq 1 600); do
    grep -q '^READY' "$1" && return 0
    kill -0 "$2" 2>/dev/null || break
    sleep 0.2
  done
  echo "[hosted] an emulator did not start:" >&2; cat "$1" >&2; return 1
}

"$emu/node.sh" auth_emulator.js --port "$auth_port" >"$work/auth.log" 2>&1 & pids+=($!)
"$emu/node.sh" firestore_emulator.js --port "$store_port" >"$work/store.log" 2>&1 & pids+=($!)
wait_ready "$work/auth.log" "${pids[0]}"
wait_ready "$work/store.log" "${pids[1]}"
echo "[hosted] account emulator on 127.0.0.1:$auth_port, document store emulator on 127.0.0.1:$store_port"

data_dir="${XDG_DATA_HOME:-$HOME/.local/share}/Velnora/velnora"
FIRESTORE_EMULATOR_HOST="127.0.0.1:$store_port" \
  "$build/bin/velnora-admin" --project demo-velnora import --replace "$data_dir/demo/catalogue.json"

mkdir -p "$work/config/Velnora/velnora"
cat >"$work/config/Velnora/velnora/velnora-settings.json" <<JSON
{
  "mailDomain": "velnora.com",
  "firebase": {
    "apiKey": "demo-api-key", "appId": "demo-app", "messagingSenderId": "0",
    "projectId": "demo-velnora", "authDomain": "demo-velnora.firebaseapp.com",
    "storageBucket": "demo-velnora.appspot.com", "measurementId": ""
  }
}
JSON
XDG_CONFIG_HOME="$work/config" \
FIREBASE_AUTH_EMULATOR_HOST="127.0.0.1:$auth_port" \
FIRESTORE_EMULATOR_HOST="127.0.0.1:$store_port" \
  "$build/bin/velnora" "$@"
