#!/usr/bin/env bash
# The app in the browser: installs what the browser build needs, builds its
# libraries from Debian's sources (once, into build-web/prefix), builds the
# page into build-web/site and serves it on 127.0.0.1:
#   tools/web.sh            build, then serve and print the address (Ctrl-C ends it)
#   tools/web.sh --build    build only
#   tools/web.sh --test     build, then the tests under Node and in headless Chromium
#   tools/web.sh --test-node  build, then the tests under Node only
# TWINFORM_WEB_PORT picks the port (default 8080).
set -euo pipefail
cd "$(dirname "$0")/.."
mode="${1:-serve}"

bash tools/setup.sh --web
export NODE_PATH=/usr/share/nodejs
# The desktop build packs the bundles the page serves and the tests read.
cmake -S . -B build -G Ninja >/dev/null
ninja -C build content_bundles | tail -3

bash tools/web/prefix.sh build-web/prefix
if [ ! -e build-web/app/build.ninja ]; then
  emcmake cmake -S . -B build-web/app -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DTWINFORM_WEB_PREFIX="$PWD/build-web/prefix" -DTWINFORM_TESTS=ON \
    -DCMAKE_CROSSCOMPILING_EMULATOR="/usr/bin/node;--no-experimental-fetch" >/dev/null
fi
ninja -C build-web/app

case "$mode" in
  --build) ;;
  --test-node)
    ctest --test-dir build-web/app --output-on-failure -j "$(nproc)" -L web
    ;;
  --test)
    ctest --test-dir build-web/app --output-on-failure -j "$(nproc)" -L web
    # The page in headless Chromium, driven by Playwright (its library only:
    # it drives the system's Chromium and downloads no browser).
    if [ ! -e build-web/node/node_modules/playwright-core/package.json ]; then
      mkdir -p build-web/node
      npm install --prefix build-web/node --no-audit --no-fund --silent playwright-core@1 >/dev/null
    fi
    NODE_PATH="$PWD/build-web/node/node_modules" timeout 900 node tests/web/page_test.mjs build-web/app/site
    ;;
  serve | --serve)
    if [ ! -e build-web/app/site/twinform.js ]; then
      echo "web: the page is not built yet (the build makes the libraries and the Node tests)" >&2
      exit 1
    fi
    exec python3 tools/web/serve.py --root build-web/app/site --port "${TWINFORM_WEB_PORT:-8080}"
    ;;
  *)
    echo "usage: tools/web.sh [--build | --test]" >&2
    exit 2
    ;;
esac
