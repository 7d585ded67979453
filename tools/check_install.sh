#!/usr/bin/env bash
# Installs the built tree into a scratch prefix and checks it: the programs,
# the desktop entry and the AppStream metainfo (both validated), the icons,
# and that the installed program runs from any current directory.
#   tools/check_install.sh BUILD_DIR
set -euo pipefail
build="$(cd "$1" && pwd)"
source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
prefix="$scratch/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null

id=com.velnora.Velnora
fail() { echo "FAIL: $*" >&2; exit 1; }
for f in bin/velnora bin/velnora-admin \
         share/applications/$id.desktop share/metainfo/$id.metainfo.xml \
         share/icons/hicolor/scalable/apps/$id.svg \
         share/icons/hicolor/48x48/apps/$id.png share/icons/hicolor/256x256/apps/$id.png \
         share/velnora/demo/catalogue.json; do
  [ -e "$prefix/$f" ] || fail "$f is not installed"
done
# The hosted module, in the library folder's velnora/ (lib/ or lib/<triplet>/).
compgen -G "$prefix/lib*/velnora/velnora-hosted.so" >/dev/null \
  || compgen -G "$prefix/lib/*/velnora/velnora-hosted.so" >/dev/null || fail "the hosted module is not installed"
# Any remark of the validator, even a hint, is a fault.
remarks="$(desktop-file-validate "$prefix/share/applications/$id.desktop" 2>&1)" || fail "desktop entry: $remarks"
[ -z "$remarks" ] || fail "desktop entry: $remarks"
appstreamcli validate --no-net --pedantic "$prefix/share/metainfo/$id.metainfo.xml" || fail "metainfo"
grep -qx "Icon=$id" "$prefix/share/applications/$id.desktop" || fail "the desktop entry names another icon"
file "$prefix/share/icons/hicolor/48x48/apps/$id.png" | grep -q "48 x 48" || fail "48 px icon has another size"

# From another directory, with nothing of the build around it.
cd "$scratch"
out="$(env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/velnora" --version)"
[ "$out" = "velnora $(sed -n 's/^project(velnora VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")" ] \
  || fail "installed velnora --version printed '$out'"
"$prefix/bin/velnora-admin" --help >/dev/null || fail "installed velnora-admin"
echo "install tree: ok"
