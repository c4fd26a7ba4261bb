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

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

# apt-get source needs a deb-src entry; a fresh machine has the binary ones only. The new entry
# names the same archive, suites and key as the main one.
has_deb_src() {
  grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ ||
    grep -qs '^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list
}
if ! has_deb_src; then
  echo "Adding a deb-src entry for Debian's sources" >&2
  as_root tee /etc/apt/sources.list.d/tavrix-src.sources >/dev/null <<'SOURCES'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
  as_root apt-get update -qq
fi

sources=$cache/sources
mkdir -p "$sources"
tarball=$sources/libjpeg-turbo_$version.orig.tar.gz
if [ ! -f "$tarball" ]; then
  if ! (cd "$sources" && apt-get source --download-only -qq "libjpeg-turbo=1:$version-2" >&2); then
    # The index may still lack the source package (a new entry, or an index from before it).
    as_root apt-get update -qq
    (cd "$sources" && apt-get source --download-only -qq libjpeg-turbo >&2)
  fi
fi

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
