#!/usr/bin/env bash
# Builds assimp 5.2.5 from Debian's source (with Debian's patches) for 64-bit Windows, static,
# with the OBJ, PLY, STL and glTF importers alone (no exporters, tools or tests), and installs
# it into a prefix that the Windows build finds; prints the prefix. Once per machine, as
# tools/build-libpng-mingw.sh: the sources and the prefix stay in the cache folder
# ($TAVRIX_CACHE, by default ~/.cache/tavrix).
# What assimp's source takes from elsewhere: Debian's source strips its copies of minizip, zlib,
# utfcpp and stb. minizip (its unzip, all that assimp reads zips with) is built here from
# Debian's minizip source into the same prefix; zlib is libz-mingw-w64-dev's; utfcpp's headers
# are libutfcpp-dev's; stb is not needed by these importers. rapidjson, pugixml, clipper,
# poly2tri and openddlparser stay in the source, as Debian builds them. draco is left out: the
# one Debian patch that links the system's draco is undone.
# Usage: tools/build-assimp-mingw.sh   (needs the MinGW-w64 compilers, their zlib, cmake,
# dpkg-source and libutfcpp-dev)
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
cache=${TAVRIX_CACHE:-$HOME/.cache/tavrix}
version=5.2.5
minizip_version=1.1
prefix=$cache/mingw64/assimp-$version
if [ -f "$prefix/lib/libassimp.a" ] && [ -f "$prefix/lib/libminizip.a" ] &&
   [ -f "$prefix/include/assimp/Importer.hpp" ]; then
  echo "$prefix"
  exit 0
fi
if [ ! -f /usr/include/utf8cpp/utf8.h ]; then
  echo "build-assimp-mingw: utfcpp's headers are missing (libutfcpp-dev)" >&2
  exit 1
fi

. "$repo/tools/debian-source.sh"
find_dsc() { ls "$cache/sources"/"$1"_"$2"*.dsc 2>/dev/null | sort -V | tail -n 1; }
[ -n "$(find_dsc assimp "$version~ds0-")" ] || fetch_debian_source assimp
[ -n "$(find_dsc minizip "$minizip_version-")" ] || fetch_debian_source minizip
assimp_dsc=$(find_dsc assimp "$version~ds0-")
minizip_dsc=$(find_dsc minizip "$minizip_version-")
if [ -z "$assimp_dsc" ] || [ -z "$minizip_dsc" ]; then
  echo "build-assimp-mingw: Debian's source of assimp $version or minizip $minizip_version" \
    "was not found" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-source --no-check -x "$assimp_dsc" "$work/assimp" >&2
dpkg-source --no-check -x "$minizip_dsc" "$work/minizip" >&2
patch -d "$work/assimp" -R -p1 <"$work/assimp/debian/patches/use-system-libdraco.patch" >&2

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
PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig PKG_CONFIG_PATH= \
cmake -S "$work/assimp" -B "$work/build" \
  -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_POSITION_INDEPENDENT_CODE=OFF \
  -DCMAKE_CXX_FLAGS="-I$work/headers -DASSIMP_BUILD_SINGLETHREADED" \
  -DBUILD_SHARED_LIBS=OFF -DASSIMP_BUILD_ZLIB=OFF -DASSIMP_BUILD_DRACO=OFF \
  -DASSIMP_BUILD_ALL_IMPORTERS_BY_DEFAULT=OFF -DASSIMP_BUILD_OBJ_IMPORTER=ON \
  -DASSIMP_BUILD_PLY_IMPORTER=ON -DASSIMP_BUILD_STL_IMPORTER=ON -DASSIMP_BUILD_GLTF_IMPORTER=ON \
  -DASSIMP_NO_EXPORT=ON -DASSIMP_BUILD_ALL_EXPORTERS_BY_DEFAULT=OFF \
  -DASSIMP_BUILD_ASSIMP_TOOLS=OFF -DASSIMP_BUILD_TESTS=OFF -DASSIMP_BUILD_SAMPLES=OFF \
  -DASSIMP_BUILD_DOCS=OFF -DASSIMP_INSTALL_PDB=OFF -DASSIMP_WARNINGS_AS_ERRORS=OFF \
  -DASSIMP_INJECT_DEBUG_POSTFIX=OFF >&2
cmake --build "$work/build" -j "$(nproc)" >&2
cmake --install "$work/build" >&2
# The exported target names minizip bare (-lminizip), which no linker path finds: by its path.
sed -i 's|;minizip"|;${_IMPORT_PREFIX}/lib/libminizip.a"|' \
  "$prefix/lib/cmake/assimp-5.2/assimpTargets.cmake"
echo "$prefix"
