#!/usr/bin/env bash
# Builds libjpeg-turbo 2.1.5 from Debian's source for 64-bit Windows (static, without SIMD) and
# installs it into a prefix that the Windows build finds; prints the prefix. Once per machine:
# the source and the prefix stay in the cache folder ($TAVRIX_CACHE, by default
# ~/.cache/tavrix), and a later run only prints the prefix.
# Usage: tools/build-libjpeg-mingw.sh   (needs the MinGW-w64 compilers and cmake)
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
cache=${TAVRIX_CACHE:-$HOME/.cache/tavrix}
version=2.1.5
prefix=$cache/mingw64/libjpeg-turbo-$version
if [ -f "$prefix/lib/libjpeg.a" ] && [ -f "$prefix/include/jpeglib.h" ]; then
  echo "$prefix"
  exit 0
fi

. "$repo/tools/debian-source.sh"
tarball=$cache/sources/libjpeg-turbo_$version.orig.tar.gz
[ -f "$tarball" ] || fetch_debian_source libjpeg-turbo "libjpeg-turbo=1:$version-2"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tar -xzf "$tarball" -C "$work"
cmake -S "$work/libjpeg-turbo-$version" -B "$work/build" \
  -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$prefix" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF \
  -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF -DCMAKE_POSITION_INDEPENDENT_CODE=OFF >&2
cmake --build "$work/build" -j "$(nproc)" >&2
cmake --install "$work/build" >&2
echo "$prefix"
