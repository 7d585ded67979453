#!/usr/bin/env bash
# Runs the app-level benchmarks and prints one table: each figure beside a
# yardstick measured in the same run, their ratio, and the goal. The machine
# may be shared and noisy, so only the ratios mean much.
#
#   bench/run.sh              build what is needed, then measure
#   BENCH_RUNS=9 bench/run.sh more start-up runs (default 7)
#   BENCH_ONLY=playback bench/run.sh   only the playback comparison
#   BENCH_ONLY=start bench/run.sh      only the start-up comparison
#   BENCH_PLAYBACK_RUNS=5 bench/run.sh  more playback pairs (default 3)
#   BENCH_MEMORY_MAPS=DIR bench/run.sh keep the playback programs' memory
#                             maps in DIR and print where their memory lies
#
# Assumes tools/setup.sh has run (it installs ffmpeg, mpv and xvfb). Builds
# through tools/build.sh; everything else happens in a temporary folder:
# the test clip (made with ffmpeg), and the embedded stores the app starts
# on (XDG_DATA_HOME points there). All measurements run in one virtual
# display with Mesa's software renderer. Not part of ./test.sh.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VELNORA_BUILD_DIR:-$here/build}"
runs="${BENCH_RUNS:-7}"
playback_runs="${BENCH_PLAYBACK_RUNS:-3}"
only="${BENCH_ONLY:-}"
say() { printf '[bench] %s\n' "$*" >&2; }

# ------------------------------------------------------------------ measuring
# Runs inside the virtual display (see the end of this file).
if [ "${1:-}" = --measure ]; then
  work="$2"
  export LIBGL_ALWAYS_SOFTWARE=1
  rows=()
  row() { rows+=("$(printf '| %s | %s | %s | %s | %s |' "$@")"); }
  median() { sort -n | awk '{ v[NR] = $1 } END { print (NR ? v[int((NR + 1) / 2)] : "") }'; }
  ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
  field() { sed -n "s/.*\\b$1=\\([^ ]*\\).*/\\1/p" <<<"$2"; }
  # CPU time (user + system) of a running process, in ms.
  cpu_of() { awk -v hz="$(getconf CLK_TCK)" '{ sub(/^.*\) /, ""); print int(($12 + $13) * 1000 / hz) }' "/proc/$1/stat"; }

  # Start-up: to the first frame of the sign-in screen, against the bare
  # window. One run of each first, uncounted, warms the caches.
  if [ -z "$only" ] || [ "$only" = start ]; then
  say "start-up: $runs runs of each, alternating"
  first_frame() { VELNORA_REPORT_FIRST_FRAME=1 "$@" 2>/dev/null | sed -n 's/^first_frame_ms=//p'; }
  app_start() { XDG_DATA_HOME="$work/signed-out" first_frame "$build/bin/velnora"; }
  bare_start() { first_frame "$build/bench/bench_bare_window"; }
  # The bare window again with every shared library the app links (libmpv
  # and its decoders, gRPC, ...) loaded before main, as the app has them:
  # what the libraries alone cost, apart from the app's own work.
  app_libs=$(ldd "$build/bin/velnora" | awk '$2 == "=>" && $3 ~ /^\// { print $3 }' | tr '\n' ' ')
  libs_start() { LD_PRELOAD="$app_libs" first_frame "$build/bench/bench_bare_window"; }
  app_start >/dev/null; bare_start >/dev/null; libs_start >/dev/null
  app_ms=(); bare_ms=(); libs_ms=()
  for ((i = 0; i < runs; i++)); do
    app_ms+=("$(app_start)")
    bare_ms+=("$(bare_start)")
    libs_ms+=("$(libs_start)")
  done
  app_med=$(printf '%s\n' "${app_ms[@]}" | median)
  bare_med=$(printf '%s\n' "${bare_ms[@]}" | median)
  libs_med=$(printf '%s\n' "${libs_ms[@]}" | median)
  say "start-up app: ${app_ms[*]}; bare window: ${bare_ms[*]}; bare window with the app's libraries: ${libs_ms[*]}"
  row "start: first frame of the sign-in screen (median of $runs)" "$app_med ms" \
      "bare Material window: $bare_med ms" "$(ratio "$app_med" "$bare_med")" "≤ 1.3"
  row "start: bare window with the app's $(wc -w <<<"$app_libs") libraries loaded" "$libs_med ms" \
      "bare Material window: $bare_med ms" "$(ratio "$libs_med" "$bare_med")" "-"
  row "start: the app against that window" "$app_med ms" \
      "bare window with the libraries: $libs_med ms" "$(ratio "$app_med" "$libs_med")" "-"

  # The home screen at scale, if its benchmark program is built.
  if [ "$only" = start ]; then
    :
  elif [ -x "$build/bench/bench_home_scale" ]; then
    declare -A ff cpu rss upd
    for n in 50 1000 5000; do
      say "home screen with $n courses"
      out=$(XDG_DATA_HOME="$work/home-$n" "$build/bench/bench_home_scale" --courses "$n" 2>/dev/null | grep 'courses=' | tail -1 || true)
      say "  $out"
      ff[$n]=$(field first_frame_ms "$out"); cpu[$n]=$(field cpu_ms "$out")
      rss[$n]=$(field peak_rss_mb "$out"); upd[$n]=$(field profile_update_ms "$out")
    done
    for n in 1000 5000; do
      goal=$([ "$n" = 5000 ] && echo "≤ 1.5" || echo "-")
      row "home, $n courses: first frame" "${ff[$n]:-?} ms" "50 courses: ${ff[50]:-?} ms" \
          "$(ratio "${ff[$n]:-0}" "${ff[50]:-0}")" "$goal"
      row "home, $n courses: CPU to first frame" "${cpu[$n]:-?} ms" "50 courses: ${cpu[50]:-?} ms" \
          "$(ratio "${cpu[$n]:-0}" "${cpu[50]:-0}")" "-"
      row "home, $n courses: peak memory" "${rss[$n]:-?} MB" "50 courses: ${rss[50]:-?} MB" \
          "$(awk -v a="${rss[$n]:-0}" -v b="${rss[50]:-0}" 'BEGIN { printf "%+.0f MB", a - b }')" \
          "$([ "$n" = 5000 ] && echo "≤ +80 MB" || echo "-")"
    done
    row "home, 5000 courses: profile update" "${upd[5000]:-?} ms" "50 courses: ${upd[50]:-?} ms" \
        "$(ratio "${upd[5000]:-0}" "${upd[50]:-0}")" "< 16 ms"
  else
    for what in "first frame" "peak memory" "profile update"; do
      row "home, 5000 courses: $what" "not built" "-" "-" "-"
    done
  fi
  fi

  # Playback: the course player against the mpv program, same clip, same
  # decoding settings, a window the size of the player's video area; and
  # against the floor program, the app's player layer alone in a plain
  # Qt Quick window of the app's size with the same video area and a panel.
  if [ "$only" != start ]; then
    # The app and the floor program take turns, so that both see the same
    # machine; the CPU ratio is the median of each pair's.
    say "playback: $playback_runs runs of the course player and of the floor program, taking turns (20 s each)"
    ours_cpu=(); floor_cpu=(); ours_rss=(); floor_rss=(); pair_ratio=()
    for ((i = 0; i < playback_runs; i++)); do
      ours=$(XDG_DATA_HOME="$work/signed-in" "$build/bench/bench_playback" bench-oynatma 2>"$work/playback.log" \
             | grep cpu_ms= || true)
      [ -n "$ours" ] || { tail -5 "$work/playback.log" >&2; say "bench_playback failed"; exit 1; }
      say "  app:   $ours"
      floor=$("$build/bench/bench_playback_floor" "$work/clip.mp4" 2>"$work/floor.log" | grep cpu_ms= || true)
      [ -n "$floor" ] || { tail -5 "$work/floor.log" >&2; say "bench_playback_floor failed"; exit 1; }
      say "  floor: $floor"
      ours_cpu+=("$(field cpu_ms "$ours")"); floor_cpu+=("$(field cpu_ms "$floor")")
      ours_rss+=("$(field peak_rss_mb "$ours")"); floor_rss+=("$(field peak_rss_mb "$floor")")
      pair_ratio+=("$(ratio "${ours_cpu[-1]}" "${floor_cpu[-1]}")")
    done
    say "  CPU ratio of each pair: ${pair_ratio[*]}"
    ours_cpu_med=$(printf '%s\n' "${ours_cpu[@]}" | median)
    floor_cpu_med=$(printf '%s\n' "${floor_cpu[@]}" | median)
    ours_rss_med=$(printf '%s\n' "${ours_rss[@]}" | median)
    floor_rss_med=$(printf '%s\n' "${floor_rss[@]}" | median)
    w=$(field video_w "$ours"); h=$(field video_h "$ours")
    say "mpv playing the same clip in a ${w}x${h} window"
    theirs=$(mpv --no-config --really-quiet --vo=gpu --gpu-api=opengl --gpu-context=x11egl --hwdec=auto-safe \
               --scale=bilinear --dscale=bilinear --cscale=bilinear --video-timing-offset=0 \
               --keep-open=yes --hr-seek=yes --cache=yes --osc=no --sub-visibility=no \
               --geometry="${w}x${h}" --script="$here/bench/mpv_measure.lua" "$work/clip.mp4" 2>/dev/null \
             | grep cpu_ms= || true)
    [ -n "$theirs" ] || { say "mpv did not report"; exit 1; }
    say "  $theirs"
    mb_over() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%+.0f MB", a - b }'; }
    row "playback 720p30, 20 s: CPU (median of $playback_runs)" "$ours_cpu_med ms" "mpv: $(field cpu_ms "$theirs") ms" \
        "$(ratio "$ours_cpu_med" "$(field cpu_ms "$theirs")")" "-"
    row "playback: CPU against the floor (median of $playback_runs pairs)" "${ours_cpu[*]} ms" \
        "floor: ${floor_cpu[*]} ms" "${pair_ratio[*]} (median $(printf '%s\n' "${pair_ratio[@]}" | median))" "≤ 1.1"
    row "playback: peak memory (median of $playback_runs)" "$ours_rss_med MB" "mpv: $(field peak_rss_mb "$theirs") MB" \
        "$(ratio "$ours_rss_med" "$(field peak_rss_mb "$theirs")")" "≤ 1.5"
    row "playback: peak memory against the floor (median of $playback_runs)" "$ours_rss_med MB" \
        "floor: $floor_rss_med MB" "$(mb_over "$ours_rss_med" "$floor_rss_med")" "≤ +60 MB"
    row "playback: dropped frames (by the decoder)" \
        "$(field frame_drops "$ours") ($(field decoder_drops "$ours"))" \
        "mpv: $(field frame_drops "$theirs") ($(field decoder_drops "$theirs")); floor: $(field frame_drops "$floor") ($(field decoder_drops "$floor"))" "-" "0"
    row "playback: decoder (hwdec-current), frames drawn" "$(field hwdec "$ours"), $(field frames "$ours")" \
        "mpv: $(field hwdec "$theirs"); floor: $(field hwdec "$floor"), $(field frames "$floor")" "-" "-"
  fi

  # Idle: the settled home screen, against the bare window left open.
  if [ -z "$only" ]; then
  settle_and_measure() {
    local pid=$1 last now quiet=0
    last=$(cpu_of "$pid")
    # Settled: two quiet seconds in a row (under 20 ms of CPU each), after
    # at least 5 s and at most 40 s.
    for ((s = 1; s <= 40; s++)); do
      sleep 1
      now=$(cpu_of "$pid")
      if ((now - last < 20)); then quiet=$((quiet + 1)); else quiet=0; fi
      last=$now
      ((s >= 5 && quiet >= 2)) && break
    done
    sleep 10
    now=$(cpu_of "$pid")
    awk -v d="$((now - last))" 'BEGIN { printf "%.2f", d / 10000 * 100 }'
  }
  say "idle: the home screen, then the bare window, 10 s each once settled"
  XDG_DATA_HOME="$work/signed-in" "$build/bin/velnora" >/dev/null 2>&1 &
  pid=$!
  app_idle=$(settle_and_measure "$pid")
  kill "$pid"; wait "$pid" 2>/dev/null || true
  "$build/bench/bench_bare_window" >/dev/null 2>&1 &
  pid=$!
  bare_idle=$(settle_and_measure "$pid")
  kill "$pid"; wait "$pid" 2>/dev/null || true
  row "idle: settled home screen, CPU over 10 s" "$app_idle %" "bare window: $bare_idle %" \
      "$(ratio "$app_idle" "$bare_idle")" "< 1 %"
  fi

  echo "| benchmark | figure | yardstick | ratio | goal |"
  echo "|---|---|---|---|---|"
  printf '%s\n' "${rows[@]}"
  if [ -n "${BENCH_MEMORY_MAPS:-}" ] && [ -f "$BENCH_MEMORY_MAPS/bench_playback.smaps" ]; then
    echo
    echo "Resident memory at the end of playback, by mapping (maps in $BENCH_MEMORY_MAPS):"
    echo
    python3 "$here/bench/memory_by_mapping.py" "$BENCH_MEMORY_MAPS/bench_playback_floor.smaps" \
      "$BENCH_MEMORY_MAPS/bench_playback.smaps"
  fi
  exit 0
fi

# ------------------------------------------------------------------ preparing
for tool in ffmpeg mpv xvfb-run; do
  command -v "$tool" >/dev/null || { say "$tool is missing: run tools/setup.sh"; exit 1; }
done

if [ "$only" = playback ]; then
  targets=(velnora-admin bench_seed_store bench_playback bench_playback_floor)
else
  [ -z "$only" ] || [ "$only" = start ] || { say "BENCH_ONLY knows only 'playback' and 'start'"; exit 1; }
  targets=(velnora velnora-admin bench_bare_window bench_seed_store bench_playback bench_playback_floor)
  # The home screen's benchmark comes with the home screen's own work.
  if grep -q 'bench_home_scale' "$here/bench/CMakeLists.txt"; then
    targets+=(bench_home_scale)
  fi
fi
"$here/tools/build.sh" "${targets[@]}" >&2
if [ -n "${BENCH_MEMORY_MAPS:-}" ]; then
  mkdir -p "$BENCH_MEMORY_MAPS"
  BENCH_MEMORY_MAPS="$(cd "$BENCH_MEMORY_MAPS" && pwd)"
  export BENCH_MEMORY_MAPS
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

say "making the test clip: 1280x720, 30 fps, 20 s, H.264 with AAC sound"
ffmpeg -hide_banner -loglevel error -y \
  -f lavfi -i testsrc2=size=1280x720:rate=30:duration=20 \
  -f lavfi -i sine=frequency=440:sample_rate=48000:duration=20 \
  -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 60 -c:a aac -b:a 96k -shortest "$work/clip.mp4"

say "preparing the embedded stores"
cat >"$work/bench-catalogue.json" <<'EOF'
{ "courses": [ { "id": "bench-oynatma", "title": "Oynatma Ölçümü", "description": "720p, 30 fps, 20 s",
  "lessons": [ { "id": "ders-1", "title": "Ölçüm", "videoUrl": "clip.mp4", "duration": "00:20", "order": 1 } ] } ] }
EOF
mkdir -p "$work/signed-out"
# Signed in, on the demo catalogue with one course finished and one started,
# plus the course whose only lesson is the test clip.
XDG_DATA_HOME="$work/signed-in" "$build/bin/velnora-admin" import "$here/assets/demo/catalogue.json" >&2
XDG_DATA_HOME="$work/signed-in" "$build/bin/velnora-admin" import "$work/bench-catalogue.json" >&2
XDG_DATA_HOME="$work/signed-in" "$build/bench/bench_seed_store" arduino-temelleri=100 satranc-acilislar=50

BENCH_ONLY="$only" xvfb-run -a -s "-screen 0 1280x800x24" "$here/bench/run.sh" --measure "$work"
