#!/usr/bin/env bash
# Installs what the project needs, builds the app and the content bundles it
# serves itself, and runs it:
#   - with a display: the game in its window (arguments go to twinform);
#   - without one (a server, CI): the demo script played in the window under
#     a virtual display (Xvfb), with screenshots written to a folder it names;
#   - with --headless: the demo through the headless runner, printing what
#     happens (arguments go to twinform-sim).
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup.sh
cmake -S . -B build -G Ninja >/dev/null
ninja -C build twinform twinform-sim content_bundles
data="${TWINFORM_DATA_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/twinform}"

if [ "${1:-}" = "--headless" ]; then
  shift
  exec build/apps/sim/twinform-sim --data-dir "$data" --script assets/demo/demo.twscript "$@"
fi
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec build/apps/twinform/twinform --data-dir "$data" "$@"
fi

shots="${TWINFORM_SHOTS_DIR:-build/screenshots}"
mkdir -p "$shots"
echo "run: no display; playing the demo in the window under a virtual display, screenshots in $shots/" >&2
# Fixed frames of 1/60 s, so the run and its screenshots come out the same
# however fast the machine draws; the last one shows the run's last frame
# (the won mission).
exec xvfb-run -a -s "-screen 0 1280x720x24 -nolisten tcp" \
  build/apps/twinform/twinform --data-dir "$data" --script assets/demo/demo.twscript \
  --frame-dt 0.016666666666666666 --window 1280x720 \
  --screenshot-at 0 "$shots/1-consent.png" \
  --screenshot-at 2 "$shots/2-loader.png" \
  --screenshot-at 12 "$shots/3-mission-dialog.png" \
  --screenshot-at 20 "$shots/4-mission.png" \
  --screenshot-at 60 "$shots/5-won.png" "$@"
