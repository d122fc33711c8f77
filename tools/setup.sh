#!/usr/bin/env bash
# Installs every Debian package the project builds, tests and runs with.
# A no-op when all of them are present; uses sudo when not run as root.
set -euo pipefail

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

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}" >&2
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
$sudo env DEBIAN_FRONTEND=noninteractive apt-get update -q
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
