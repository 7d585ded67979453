#!/usr/bin/env bash
# Installs the local stand-ins for the hosted services (pinned by
# package-lock.json here) into a cache outside the clone, once per lock file.
# Prints nothing but progress; `dir.sh` tells where they live.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
dir="$("$here/dir.sh")"
if [ -f "$dir/.installed" ]; then
  echo "[setup] emulators: installed in $dir"
  exit 0
fi
echo "[setup] installing emulators into $dir (npm ci)"
rm -rf "$dir.tmp"
mkdir -p "$dir.tmp"
cp "$here/package.json" "$here/package-lock.json" "$here/.npmrc" "$dir.tmp/"
# Optional packages are left out: the only one in the tree is a native
# regular-expression module that the emulators run without, and building it
# from source takes minutes.
(cd "$dir.tmp" && npm ci --no-audit --no-fund --loglevel=error --omit=optional)
rm -rf "$dir"
mv "$dir.tmp" "$dir"
touch "$dir/.installed"
