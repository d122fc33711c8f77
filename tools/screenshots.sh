#!/usr/bin/env bash
# Makes the README's screenshots again: plays tools/screenshots/tour.twscript
# through each game in the app's window (under a virtual display when there
# is none) with fixed frames and writes the window's pixels at set times into
# docs/screenshots. Usage: bash tools/screenshots.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
app="$build/apps/twinform/twinform"
out=docs/screenshots
mkdir -p "$out"
run() {
  if [ -n "${DISPLAY:-}" ]; then "$@"; else xvfb-run -a -s "-screen 0 1280x720x24" "$@"; fi
}
# game prefix, app menu button, name, window size, then TIME:SHOT pairs
tour() {
  local game=$1 launch=$2 name=$3 size=$4
  shift 4
  local dir script shots=()
  dir=$(mktemp -d)
  script="$dir/tour.twscript"
  local again="" own="/^ZYR: /d"
  [ "$game" = ZYR ] && again="wait 3\nclick Canvas/$launch" && own="s/^ZYR: //"
  sed -e "s/GAME/$game/g" -e "s/LAUNCH/$launch/g" -e "s|^AGAIN$|$again|" -e "$own" \
    tools/screenshots/tour.twscript >"$script"
  for s in "$@"; do shots+=(--screenshot-at "${s%%:*}" "$out/$name-${s#*:}.png"); done
  run "$app" --data-dir "$dir/data" --script "$script" --frame-dt 0.05 --window "$size" --volume 0 \
    "${shots[@]}" 2>/dev/null | grep '"screenshot' || true
  rm -rf "$dir"
}
# Small pictures (a phone's landscape screen at half size), losslessly packed.
tour QEN GameOne qen 640x360 19:app-menu 26:menu 50.5:robot 61:plane 68.5:win
tour ZYR GameTwo zyr 640x360 26:menu 30.5:guns 50.5:robot 61:shark 74.5:airplane 81.5:win
tour ZYR GameTwo portrait 360x640 19:app-menu
if command -v optipng >/dev/null; then optipng -quiet -o5 -strip all "$out"/{qen,zyr,portrait}-*.png; fi
