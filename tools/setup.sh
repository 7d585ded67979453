#!/usr/bin/env bash
# Installs everything the project needs to build, run and test, and prepares
# the generated assets. Safe to run again: each step checks first and skips
# what is already in place.
#
#   tools/setup.sh          everything: building, running and testing
#   tools/setup.sh --run    only what building and running the app needs
#                           (no virtual display, no emulators of the hosted
#                           services)
set -euo pipefail
mode=all
case "${1:-}" in
  --run) mode=run ;;
  "") ;;
  *) echo "usage: tools/setup.sh [--run]" >&2; exit 2 ;;
esac
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"

say() { printf '[setup] %s\n' "$*"; }

debian_packages=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools
  qt6-5compat-dev libqt6opengl6-dev libqt6sql6-sqlite libsqlite3-dev qt6-svg-dev
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates
  qml6-module-qtquick-layouts qml6-module-qtquick-window qml6-module-qtqml-workerscript
  qml6-module-qtquick-shapes qml6-module-qt5compat-graphicaleffects qml6-module-qttest
  qml6-module-qtqml-models qml6-module-qtquick-dialogs qml6-module-qtqml
  qt6-qpa-plugins qt6-wayland libgl-dev libegl-dev libgl1-mesa-dri libglx-mesa0
  libmpv-dev libsodium-dev libssl-dev openssl ca-certificates
  libgrpc++-dev libprotobuf-dev protobuf-compiler protobuf-compiler-grpc qtkeychain-qt6-dev
  ffmpeg librsvg2-bin
  fonts-roboto fonts-dejavu-core fonts-dejavu-extra
  dbus ccache mold python3
)
# What only the tests and benchmarks need: a virtual display and its tools,
# the checkers of the install tree, for the fuzz build (tools/fuzz.sh) clang
# with libFuzzer and the sanitizer runtimes, and the mpv program, the
# yardstick of the playback benchmark (bench/run.sh; ffmpeg is listed above).
test_packages=(xvfb xauth x11-apps x11-utils imagemagick desktop-file-utils appstream file
  clang libclang-rt-14-dev mpv)
[ "$mode" = all ] && debian_packages+=("${test_packages[@]}")

# Node.js and npm come from Debian only when the machine has none of its own.
command -v node >/dev/null || debian_packages+=(nodejs)
command -v npm >/dev/null || debian_packages+=(npm)

missing=()
for p in "${debian_packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  say "installing Debian packages: ${missing[*]}"
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "[setup] need root or sudo to install packages" >&2; exit 1; }
    sudo_cmd=(sudo)
  fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
else
  say "Debian packages: all present"
fi

# npm packages, pinned by package-lock.json
if [ ! -d node_modules ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  say "installing npm packages (npm ci)"
  npm ci --no-audit --no-fund --loglevel=error
else
  say "npm packages: up to date"
fi

# The local stand-ins for the hosted services that the tests start, pinned by
# tools/emulators/package-lock.json, installed once into the user's cache.
if [ "$mode" = all ]; then
  tools/emulators/install.sh
fi

# Demo lesson clips, made once into the data directory of the embedded store.
data_dir="${XDG_DATA_HOME:-$HOME/.local/share}/Velnora/velnora"
say "demo clips in $data_dir/demo"
node tools/make_demo_clips.mjs assets/demo/catalogue.json "$data_dir/demo"

say "done"
