#!/usr/bin/env bash
# The soak run: the app signed in on an embedded store, playing lessons
# course after course for MINUTES (default 30) while a second process
# changes the catalogue and the student's profile every 200-600 ms. Samples
# memory, open files and threads every 10 s and once between two courses
# (the player shut down) into a CSV file and ends with a
# summary and two verdicts, "flat" and "last state delivered" (see
# docs/reliability.md, "Long runs"). Exits 0 when both pass.
#
#   tools/soak.sh [MINUTES] [--without writer|lessons]
#
# --without leaves one load out, to tell which one a growth comes with.
#
# Builds only its own programs (velnora_soak, soak_writer; see
# tools/soak/). Runs in a virtual display with Mesa's software renderer.
# The lessons are the demo clips in the user's data folder
# (~/.local/share/Velnora/velnora/demo, as tools/demo.sh leaves them); when
# they are missing, it makes short clips of its own with ffmpeg. Everything
# else happens in a scratch folder. The CSV file and the app's log are kept
# in SOAK_OUT (default <build>/soak). Not part of ./test.sh.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VELNORA_BUILD_DIR:-$here/build}"
minutes="${1:-30}"
results="${SOAK_OUT:-$build/soak}"
say() { printf '[soak] %s\n' "$*" >&2; }

command -v xvfb-run >/dev/null || { say "xvfb-run is missing: run tools/setup.sh"; exit 1; }
"$here/tools/build.sh" velnora_soak soak_writer >&2

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$results"

demo="${XDG_DATA_HOME:-$HOME/.local/share}/Velnora/velnora/demo"
if [ -f "$demo/catalogue.json" ] && [ -d "$demo/clips" ]; then
  catalogue="$demo/catalogue.json"
  say "lessons: the demo catalogue in $demo"
else
  command -v ffmpeg >/dev/null || { say "no demo clips and no ffmpeg: run tools/setup.sh"; exit 1; }
  say "no demo clips: making 3 courses of 3 lessons, 8 s each"
  mkdir -p "$work/clips"
  courses=()
  for c in 1 2 3; do
    lessons=()
    for l in 1 2 3; do
      ffmpeg -hide_banner -loglevel error -y \
        -f lavfi -i "testsrc2=size=640x360:rate=24:duration=8" \
        -f lavfi -i "sine=frequency=$((330 + 110 * l)):sample_rate=48000:duration=8" \
        -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -b:a 64k -shortest "$work/clips/k$c-$l.mp4"
      lessons+=("{ \"id\": \"ders-$l\", \"title\": \"Ders $l\", \"videoUrl\": \"clips/k$c-$l.mp4\", \"duration\": \"00:08\" }")
    done
    courses+=("{ \"id\": \"kurs-$c\", \"title\": \"Kurs $c\", \"description\": \"Dayanıklılık ölçümü\", \"lessons\": [ $(IFS=,; echo "${lessons[*]}") ] }")
  done
  catalogue="$work/catalogue.json"
  echo "{ \"courses\": [ $(IFS=,; echo "${courses[*]}") ] }" >"$catalogue"
fi

# The store: the catalogue, and the student signed in (the session kept).
export XDG_DATA_HOME="$work/data"
uid=$("$build/tools/soak/soak_writer" --catalogue "$catalogue" --setup soak@velnora.com soak1234)
say "student $uid; running $minutes min; samples in $results/soak.csv, the app's log in $results/soak.log"

export LIBGL_ALWAYS_SOFTWARE=1
status=0
xvfb-run -a -s "-screen 0 1280x800x24" \
  "$build/tools/soak/velnora_soak" --catalogue "$catalogue" --writer "$build/tools/soak/soak_writer" \
  --csv "$results/soak.csv" --minutes "$minutes" "${@:2}" 2>"$results/soak.log" || status=$?
exit "$status"
