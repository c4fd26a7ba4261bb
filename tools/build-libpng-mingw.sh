#!/usr/bin/env bash
# Builds libpng 1.6.39 from Debian's source (with Debian's patches) for 64-bit Windows, static
# and linked to the zlib of libz-mingw-w64-dev, and installs it into a prefix that the Windows
# build finds; prints the prefix. Once per machine, as tools/build-libjpeg-mingw.sh: the source
# and the prefix stay in the cache folder ($TAVRIX_CACHE, by default ~/.cache/tavrix).
# Usage: tools/build-libpng-mingw.sh   (needs the MinGW-w64 compilers, their zlib, cmake and
# dpkg-source)
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
cache=${TAVRIX_CACHE:-$HOME/.cache/tavrix}
version=1.6.39
prefix=$cache/mingw64/libpng-$version
if [ -f "$prefix/lib/libpng16.a" ] && [ -f "$prefix/include/png.h" ]; then
  echo "$prefix"
  exit 0
fi

. "$repo/tools/debian-source.sh"
dsc=$(debian_dsc libpng1.6 "libpng1.6_$version-*.dsc" "libpng $version")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-source --no-check -x "$dsc" "$work/libpng" >&2
cmake -S "$work/libpng" -B "$work/build" \
  -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$prefix" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
  -DCMAKE_POSITION_INDEPENDENT_CODE=OFF >&2
cmake --build "$work/build" -j "$(nproc)" >&2
cmake --install "$work/build" >&2
echo "$prefix"
