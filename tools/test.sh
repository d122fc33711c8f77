#!/usr/bin/env bash
# Installs what the project needs, builds everything and runs every test.
#   tools/test.sh              normal build in build/
#   tools/test.sh --sanitize   AddressSanitizer + UndefinedBehaviorSanitizer in build-asan/
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup.sh
# Includes only point down the layers (tools/layers.py).
python3 tools/layers.py

build=build
flags=()
if [ "${1:-}" = "--sanitize" ]; then
  build=build-asan
  flags+=(-DTWINFORM_SANITIZE=ON -DTWINFORM_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug)
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  label_filter=(-LE no_sanitize)
else
  label_filter=()
fi

cmake -S . -B "$build" -G Ninja -DTWINFORM_TESTS=ON "${flags[@]}" >/dev/null
ninja -C "$build"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" "${label_filter[@]}"
