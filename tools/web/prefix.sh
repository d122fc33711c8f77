#!/usr/bin/env bash
# Builds the libraries the browser build links, from Debian's own source
# packages, with emscripten, into a prefix (include/, lib/):
#   tools/web/prefix.sh PREFIX
# The versions are those of the desktop's -dev packages; the prefix is built
# once and reused while they, the compiler and this script stay the same.
set -euo pipefail
prefix="$(realpath -m "$1")"
here="$(cd "$(dirname "$0")" && pwd)"
export NODE_PATH=/usr/share/nodejs
emulator="/usr/bin/node;--no-experimental-fetch"

# source package = the binary package whose version the desktop builds with
sources=(bullet:libbullet-dev libsdl2:libsdl2-dev freetype:libfreetype-dev sqlite3:libsqlite3-dev
         recastnavigation:librecast-dev libogg:libogg-dev libvorbis:libvorbis-dev)
stamp="$(emcc --version | head -1)"$'\n'"$(sha256sum "$here/prefix.sh" | cut -c1-16)"
for pair in "${sources[@]}"; do
  stamp+=$'\n'"${pair%%:*} $(dpkg-query -W -f='${source:Version}' "${pair#*:}")"
done
stamp+=$'\n'"googletest $(dpkg-query -W -f='${Version}' googletest)"
if [ -e "$prefix/versions" ] && [ "$(cat "$prefix/versions")" = "$stamp" ]; then
  exit 0
fi

echo "web: building the browser's libraries into $prefix (a few minutes, once)" >&2
rm -rf "$prefix"
work="$prefix.work"
rm -rf "$work"
mkdir -p "$work" "$prefix/include" "$prefix/lib"
cd "$work"
for pair in "${sources[@]}"; do
  name="${pair%%:*}"
  version="$(dpkg-query -W -f='${source:Version}' "${pair#*:}")"
  apt-get source -q --download-only "$name=$version" >>apt-log.txt 2>&1 || { cat apt-log.txt; exit 1; }
done
for dsc in *.dsc; do
  dpkg-source --no-check -x "$dsc" >/dev/null
done

jobs="$(nproc)"
flags="-O2 -pthread"
configure() {  # source folder, then CMake options
  local src="$1"
  shift
  emcmake cmake -S "$src" -B "build-$(basename "$src")" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags -fexceptions" \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$emulator" "$@" >"log-$(basename "$src").txt" 2>&1 ||
    { tail -30 "log-$(basename "$src").txt"; exit 1; }
}
build() {  # source folder
  local b="build-$(basename "$1")"
  { ninja -C "$b" -j "$jobs" && ninja -C "$b" install; } >>"log-$(basename "$1").txt" 2>&1 ||
    { tail -30 "log-$(basename "$1").txt"; exit 1; }
}
src() { find . -maxdepth 1 -type d -name "$1-*" | head -1; }

configure "$(src bullet)" -DBUILD_BULLET2_DEMOS=OFF -DBUILD_EXTRAS=OFF -DBUILD_UNIT_TESTS=OFF \
  -DBUILD_BULLET3=OFF -DBUILD_PYBULLET=OFF -DBUILD_CPU_DEMOS=OFF -DBUILD_OPENGL3_DEMOS=OFF \
  -DINSTALL_LIBS=ON -DUSE_GRAPHICAL_BENCHMARK=OFF
build "$(src bullet)"
configure "$(src recastnavigation)" -DRECASTNAVIGATION_DEMO=OFF -DRECASTNAVIGATION_TESTS=OFF \
  -DRECASTNAVIGATION_EXAMPLES=OFF
build "$(src recastnavigation)"
configure "$(src freetype)" -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
  -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
build "$(src freetype)"
configure "$(src libogg)" -DINSTALL_DOCS=OFF
build "$(src libogg)"
configure "$(src libvorbis)" -DOGG_ROOT="$prefix" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix"
build "$(src libvorbis)"
configure "$(src libsdl2)" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF
build "$(src libsdl2)"
configure /usr/src/googletest -DINSTALL_GTEST=ON -DBUILD_GMOCK=ON
build /usr/src/googletest

# SQLite: the one-file amalgamation, made from the source tree with the host's compiler.
sq="$(src sqlite3)"
(cd "$sq" && mkdir -p bld && cd bld && ../configure --disable-tcl >log.txt 2>&1 && make sqlite3.c >>log.txt 2>&1) ||
  { tail -30 "$sq/bld/log.txt"; exit 1; }
emcc $flags -c "$sq/bld/sqlite3.c" -o sqlite3.o -DSQLITE_OMIT_LOAD_EXTENSION -DSQLITE_THREADSAFE=1
emar rcs "$prefix/lib/libsqlite3.a" sqlite3.o
cp "$sq/bld/sqlite3.h" "$sq/bld/sqlite3ext.h" "$prefix/include/" 2>/dev/null || cp "$sq"/bld/sqlite3*.h "$prefix/include/"

# Header-only libraries, from the desktop's -dev packages, so that the host's
# /usr/include is never searched.
cp -r /usr/include/nlohmann /usr/include/stb "$prefix/include/"
cp /usr/include/tiny_gltf.h /usr/include/xxhash.h /usr/include/xxh3.h "$prefix/include/"

cd /
rm -rf "$work"
printf '%s\n' "$stamp" >"$prefix/versions"
echo "web: libraries built" >&2
