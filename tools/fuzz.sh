#!/usr/bin/env bash
# Runs one fuzz target under libFuzzer for a given time.
#
#   tools/fuzz.sh TARGET SECONDS [libFuzzer option...]
#
# TARGET is a folder name of fuzz/corpus/ (value_codec, records, ...).
# Configures build-fuzz/ once (clang, -DVELNORA_FUZZ=ON: the library and the
# target built with libFuzzer's instrumentation and the address and
# undefined-behaviour sanitizers) and builds the target incrementally. The
# run starts from a work corpus, build-fuzz/corpus/TARGET, seeded from the
# repository's fuzz/corpus/TARGET; what the fuzzer adds stays there, outside
# the repository. fuzz/dict/TARGET.dict, where present, gives the fuzzer the
# tokens of the target's input format. A crash, leak or sanitizer report stops the run and leaves
# its reproducer in build-fuzz/crashes/TARGET/; the script prints where.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
say() { printf '[fuzz] %s\n' "$*"; }

if [ $# -lt 2 ] || ! [[ "$2" =~ ^[0-9]+$ ]]; then
  echo "usage: tools/fuzz.sh TARGET SECONDS [libFuzzer option...]" >&2
  echo "targets: $(ls "$here/fuzz/corpus" | tr '\n' ' ')" >&2
  exit 2
fi
target="$1" seconds="$2"
shift 2
seeds="$here/fuzz/corpus/$target"
if [ ! -d "$seeds" ]; then
  echo "unknown target $target; targets: $(ls "$here/fuzz/corpus" | tr '\n' ' ')" >&2
  exit 2
fi

build="${VELNORA_FUZZ_BUILD_DIR:-$here/build-fuzz}"
if [ ! -f "$build/build.ninja" ]; then
  say "configuring $build (clang, libFuzzer, address and undefined-behaviour sanitizers)"
  launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  CC=clang CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVELNORA_FUZZ=ON -DVELNORA_BENCH=OFF "${launcher[@]}"
fi
say "building fuzz_$target"
export CCACHE_BASEDIR="$here" CCACHE_NOHASHDIR=1
cmake --build "$build" -j "${VELNORA_JOBS:-2}" --target "fuzz_$target"

work="$build/corpus/$target"
crashes="$build/crashes/$target"
mkdir -p "$work" "$crashes"
# Seeds the fuzzer has since dropped or grown are simply copied again.
cp -n "$seeds"/* "$work"/ 2>/dev/null || true
log="$build/fuzz_$target.log"
marker="$(mktemp)"
trap 'rm -f "$marker"' EXIT

# Tokens of the target's input format, where the target has them.
dict=()
[ -f "$here/fuzz/dict/$target.dict" ] && dict=(-dict="$here/fuzz/dict/$target.dict")

say "running fuzz_$target for $seconds s from $(ls "$work" | wc -l) inputs (log: $log)"
set +e
ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}" \
  QT_QPA_PLATFORM=offscreen \
  "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -print_final_stats=1 -timeout=25 \
  -artifact_prefix="$crashes/" "${dict[@]}" "$@" "$work" >"$log" 2>&1
status=$?
set -e

# libFuzzer's final statistics name the count number_of_executed_units.
runs="$(grep -oE 'stat::number_of_executed_(runs|units): *[0-9]+' "$log" | tail -n 1 | grep -oE '[0-9]+$' || true)"
# A run stopped by a fault has no final statistics: its last status line
# ("#1234  NEW ...") gives the count up to then.
[ -n "$runs" ] || runs="$(grep -oE '^#[0-9]+' "$log" | tail -n 1 | tr -d '#' || true)"
say "$target: ${runs:-unknown} inputs run in $seconds s; work corpus: $(ls "$work" | wc -l) inputs"
if [ "$status" -ne 0 ]; then
  grep -E 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:|property broken' "$log" | head -n 5 || true
  found="$(find "$crashes" -type f -newer "$marker" | head -n 1)"
  if [ -n "$found" ]; then
    say "FAULT: reproducer in $found"
    say "replay it: $build/fuzz/fuzz_$target $found"
  else
    say "FAULT (exit $status), see $log"
  fi
  exit "$status"
fi
