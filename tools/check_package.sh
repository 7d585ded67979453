#!/usr/bin/env bash
# Builds the Debian package from the built tree, unpacks it into a scratch
# root (dpkg -x) and starts the unpacked program on the current X display
# until its window shows the sign-in screen. Stops the program by its pid.
#   tools/check_package.sh BUILD_DIR
set -euo pipefail
build="$(cd "$1" && pwd)"
scratch="$(mktemp -d)"
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

version="$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")"
(cd "$scratch" && cpack --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1) \
  || { cat "$scratch/cpack.log"; fail "cpack"; }
deb="$scratch/out/velnora_${version}_amd64.deb"
[ -f "$deb" ] || { ls "$scratch/out"; fail "no velnora_${version}_amd64.deb"; }
depends="$(dpkg-deb -f "$deb" Depends)"
for lib in libmpv libqt6core6 libqt6quick6 libsodium; do
  grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done

root="$scratch/root"
dpkg -x "$deb" "$root"
[ -x "$root/usr/bin/velnora" ] || fail "no usr/bin/velnora in the package"

# A fresh user: own data and settings folders, started from elsewhere.
mkdir -p "$scratch/home/data" "$scratch/home/config"
cd "$scratch/home"
XDG_DATA_HOME="$scratch/home/data" XDG_CONFIG_HOME="$scratch/home/config" \
  "$root/usr/bin/velnora" >"$scratch/app.log" 2>&1 &
pid=$!

# The sign-in screen: a window titled Velnora whose top edge shows the
# account screens' background grey (0xF3F4F6, give or take the soft glows).
near_grey() {
  local r g b
  read -r r g b <<<"$1"
  # bluish like 0xF3F4F6, unlike the home screen's neutral 0xF2F2F2
  (( r >= 239 && r <= 247 && g >= 240 && g <= 248 && b >= 242 && b <= 250 && b - r >= 2 ))
}
for _ in $(seq 1 600); do
  kill -0 "$pid" 2>/dev/null || { cat "$scratch/app.log"; fail "the program ended"; }
  wid="$(xwininfo -root -tree | awk '/"Velnora"/ {print $1; exit}')"
  if [ -n "$wid" ]; then
    width="$(xwininfo -id "$wid" | awk '/Width:/ {print $2}')"
    rgb="$(import -window "$wid" -crop "1x1+$((width / 2))+3" -depth 8 txt:- 2>/dev/null \
           | sed -n 's/^0,0: (\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p')"
    if [ -n "$rgb" ] && near_grey "$rgb"; then
      echo "package: $(basename "$deb") installs and starts to the sign-in screen"
      exit 0
    fi
  fi
  sleep 0.5
done
cat "$scratch/app.log"
fail "no sign-in screen within the wait"
