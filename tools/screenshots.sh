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
# game prefix, app menu button, name, then TIME:SHOT pairs
tour() {
  local game=$1 launch=$2 name=$3 size=$4
  shift 4
  local dir script shots=()
  dir=$(mktemp -d)
  script="$dir/tour.twscript"
  local again=""
  [ "$game" = ZYR ] && again="wait 3\nclick Canvas/$launch"
  sed -e "s/GAME/$game/g" -e "s/LAUNCH/$launch/g" -e "s|^AGAIN$|$again|" tools/screenshots/tour.twscript >"$script"
  for s in "$@"; do shots+=(--screenshot-at "${s%%:*}" "$out/$name-${s#*:}.png"); done
  run "$app" --data-dir "$dir/data" --script "$script" --frame-dt 0.05 --window "$size" --volume 0 \
    "${shots[@]}" 2>/dev/null | grep '"screenshot' || true
  rm -rf "$dir"
}
tour QEN GameOne qen 1280x720 19:app-menu 26:menu 46.5:mission 49:play 60.5:plane 66:win
tour ZYR GameTwo zyr 1280x720 26:menu 30.5:guns 49:play 60.5:shark 66:win
tour ZYR GameTwo portrait 720x1280 19:app-menu
