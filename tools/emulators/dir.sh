#!/usr/bin/env bash
# Where the emulators of this lock file are installed: one directory per lock
# file content, under the user's cache.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
hash="$(sha256sum "$here/package-lock.json" | cut -c1-16)"
echo "${XDG_CACHE_HOME:-$HOME/.cache}/velnora/emulators/$hash"
