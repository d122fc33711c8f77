#!/usr/bin/env bash
# Installs what the project needs, builds the app and the content bundles it
# serves itself, and plays the demo script through the app's start in the
# headless runner, printing what happens.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup.sh
cmake -S . -B build -G Ninja >/dev/null
ninja -C build twinform-sim content_bundles
data="${TWINFORM_DATA_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/twinform}"
exec build/apps/sim/twinform-sim --data-dir "$data" --script assets/demo/demo.twscript "$@"
