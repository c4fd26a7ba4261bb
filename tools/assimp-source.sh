# Sourced by the scripts that build assimp 5.2.5 from Debian's source (with Debian's patches):
# the Windows build (tools/build-assimp-mingw.sh) and the fuzzers' instrumented one
# (fuzz/run.sh). Needs: repo, cache (the cache folder).
# unpack_assimp_source DIR: unpacks the source into DIR, draco left out (the one Debian patch
# that links the system's draco undone). Debian's source strips assimp's copies of minizip,
# zlib, utfcpp and stb, which the callers supply; stb is not needed by the importers built here.
# assimp_options: the configure options that build a static library with the OBJ, PLY, STL and
# glTF importers alone, no exporters, tools or tests.

assimp_version=5.2.5

. "$repo/tools/debian-source.sh"

unpack_assimp_source() {
  local dsc
  dsc=$(debian_dsc assimp "assimp_$assimp_version~ds0-*.dsc" "assimp $assimp_version") || return 1
  dpkg-source --no-check -x "$dsc" "$1" >&2
  patch -d "$1" -R -p1 <"$1/debian/patches/use-system-libdraco.patch" >&2
}

assimp_options=(-DBUILD_SHARED_LIBS=OFF -DASSIMP_BUILD_ZLIB=OFF -DASSIMP_BUILD_DRACO=OFF
  -DASSIMP_BUILD_ALL_IMPORTERS_BY_DEFAULT=OFF -DASSIMP_BUILD_OBJ_IMPORTER=ON
  -DASSIMP_BUILD_PLY_IMPORTER=ON -DASSIMP_BUILD_STL_IMPORTER=ON -DASSIMP_BUILD_GLTF_IMPORTER=ON
  -DASSIMP_NO_EXPORT=ON -DASSIMP_BUILD_ALL_EXPORTERS_BY_DEFAULT=OFF
  -DASSIMP_BUILD_ASSIMP_TOOLS=OFF -DASSIMP_BUILD_TESTS=OFF -DASSIMP_BUILD_SAMPLES=OFF
  -DASSIMP_BUILD_DOCS=OFF -DASSIMP_INSTALL_PDB=OFF -DASSIMP_WARNINGS_AS_ERRORS=OFF
  -DASSIMP_INJECT_DEBUG_POSTFIX=OFF)
