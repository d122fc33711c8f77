#!/usr/bin/env bash
# Installs every Debian package the project builds, tests and runs with.
# A no-op when all of them are present; uses sudo when not run as root.
#   tools/setup.sh         the desktop build, its tests and tools
#   tools/setup.sh --web   also the browser build (emscripten, Chromium) and
#                          the source lines apt-get source fetches its
#                          libraries' Debian sources through (tools/web.sh)
set -euo pipefail

web=0
[ "${1:-}" = "--web" ] && web=1

packages=(
  build-essential cmake ninja-build pkg-config git
  clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev libsqlite3-dev libxxhash-dev
  libbullet-dev librecast-dev
  libopenal-dev libvorbis-dev libogg-dev
  libsdl2-dev libx11-dev libgl-dev libepoxy-dev libfreetype-dev fonts-dejavu-core
  libstb-dev libtinygltf-dev zlib1g-dev
  xvfb xauth libgl1-mesa-dri libgles2 libegl1 libegl-mesa0
  libcurl4-openssl-dev libcpp-httplib-dev libssl-dev curl
  openjdk-17-jdk-headless
  python3 optipng
)
if [ "$web" = 1 ]; then
  # dpkg-dev and tcl: apt-get source unpacks, SQLite's one-file source is made with tclsh.
  packages+=(emscripten chromium dpkg-dev tcl)
fi

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"

# Source lines beside each binary line of the system's lists (same mirror,
# suites and keyring), so apt-get source finds the libraries' sources.
src_dir=/etc/apt/sources.list.d
need_update=0
if [ "$web" = 1 ] && ! ls "$src_dir"/twinform-deb-src.* >/dev/null 2>&1; then
  if [ -e "$src_dir/debian.sources" ]; then
    sed '/^Types:/s/^Types:.*/Types: deb-src/' "$src_dir/debian.sources" |
      $sudo tee "$src_dir/twinform-deb-src.sources" >/dev/null
    need_update=1
  elif [ -e /etc/apt/sources.list ] && ! grep -q '^deb-src' /etc/apt/sources.list; then
    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list | $sudo tee "$src_dir/twinform-deb-src.list" >/dev/null
    need_update=1
  fi
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  [ "$need_update" = 1 ] && $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -q
  exit 0
fi

echo "setup: installing ${missing[*]}" >&2
$sudo env DEBIAN_FRONTEND=noninteractive apt-get update -q
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
