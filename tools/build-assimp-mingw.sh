#!/usr/bin/env bash
# Builds assimp 5.2.5 from Debian's source (with Debian's patches) for 64-bit Windows, static,
# with the OBJ, PLY, STL and glTF importers alone (no exporters, tools or tests, no draco; see
# tools/assimp-source.sh), and installs it into a prefix that the Windows build finds; prints the
# prefix. Once per machine, as tools/build-libpng-mingw.sh: the sources and the prefix stay in
# the cache folder ($TAVRIX_CACHE, by default ~/.cache/tavrix).
# What Debian's source strips is supplied: minizip (its unzip, all that assimp reads zips with)
# built here from Debian's minizip source into the same prefix, zlib from libz-mingw-w64-dev,
# utfcpp's headers from libutfcpp-dev. The RapidJSON that assimp's glTF importer is built with (its
# own copy, kept by Debian) is installed with it: the mesh library's glTF pre-scan compiles
# against the same headers, one definition of its templates in the one static link.
# Usage: tools/build-assimp-mingw.sh   (needs the MinGW-w64 compilers, their zlib, cmake,
# dpkg-source and libutfcpp-dev)
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
cache=${TAVRIX_CACHE:-$HOME/.cache/tavrix}
. "$repo/tools/assimp-source.sh"
minizip_version=1.1
prefix=$cache/mingw64/assimp-$assimp_version
if [ -f "$prefix/lib/libassimp.a" ] && [ -f "$prefix/lib/libminizip.a" ] &&
   [ -f "$prefix/include/assimp/Importer.hpp" ] && [ -f "$prefix/include/rapidjson/document.h" ]; then
  echo "$prefix"
  exit 0
fi
if [ ! -f /usr/include/utf8cpp/utf8.h ]; then
  echo "build-assimp-mingw: utfcpp's headers are missing (libutfcpp-dev)" >&2
  exit 1
fi

minizip_dsc=$(debian_dsc minizip "minizip_$minizip_version-*.dsc" "minizip $minizip_version")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unpack_assimp_source "$work/assimp"
dpkg-source --no-check -x "$minizip_dsc" "$work/minizip" >&2

# minizip: the reading half and its file functions, as a static library with its pkg-config
# module, which assimp's configure looks for.
mkdir -p "$prefix/lib/pkgconfig" "$prefix/include/minizip" "$work/minizip-build"
for f in unzip ioapi; do
  x86_64-w64-mingw32-gcc -O2 -c "$work/minizip/$f.c" -o "$work/minizip-build/$f.o" >&2
done
x86_64-w64-mingw32-ar rcs "$prefix/lib/libminizip.a" "$work/minizip-build"/*.o
cp "$work/minizip"/{unzip.h,ioapi.h,crypt.h} "$prefix/include/minizip/"
cat >"$prefix/lib/pkgconfig/minizip.pc" <<PC
prefix=$prefix
Name: minizip
Description: minizip's unzip, from Debian's source, for MinGW-w64
Version: $minizip_version
Libs: -L\${prefix}/lib -lminizip
Cflags: -I\${prefix}/include/minizip
PC

# utfcpp's headers alone on the include path: /usr/include itself holds the host's headers.
mkdir -p "$work/headers"
ln -s /usr/include/utf8cpp/utf8.h /usr/include/utf8cpp/utf8 "$work/headers/"

# The win32 thread model has no std::mutex: assimp's logger is then built single-threaded.
PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig PKG_CONFIG_PATH='' \
cmake -S "$work/assimp" -B "$work/build" \
  -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_POSITION_INDEPENDENT_CODE=OFF \
  -DCMAKE_CXX_FLAGS="-I$work/headers -DASSIMP_BUILD_SINGLETHREADED" "${assimp_options[@]}" >&2
cmake --build "$work/build" -j "$(nproc)" >&2
cmake --install "$work/build" >&2
cp -r "$work/assimp/contrib/rapidjson/include/rapidjson" "$prefix/include/"
# The exported target names minizip bare (-lminizip), which no linker path finds: by its path.
sed -i 's|;minizip"|;${_IMPORT_PREFIX}/lib/libminizip.a"|' \
  "$prefix/lib/cmake/assimp-$(echo "$assimp_version" | cut -d. -f1,2)/assimpTargets.cmake"
echo "$prefix"
