#!/usr/bin/env bash
# Builds Dear ImGui 1.86 from Debian's source (the same as libimgui-dev's) for 64-bit Windows:
# the core and the OpenGL 2 renderer only, static, with the stb copies the source carries, into a
# prefix that the Windows build finds (lib/libimgui.a, include/imgui, lib/pkgconfig/imgui.pc);
# prints the prefix. Once per machine, as tools/build-libpng-mingw.sh: the source and the prefix
# stay in the cache folder ($TAVRIX_CACHE, by default ~/.cache/tavrix).
# Usage: tools/build-imgui-mingw.sh   (needs the MinGW-w64 compilers and dpkg-source)
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
cache=${TAVRIX_CACHE:-$HOME/.cache/tavrix}
version=1.86
prefix=$cache/mingw64/imgui-$version
if [ -f "$prefix/lib/libimgui.a" ] && [ -f "$prefix/lib/pkgconfig/imgui.pc" ]; then
  echo "$prefix"
  exit 0
fi

. "$repo/tools/debian-source.sh"
dsc=$(debian_dsc imgui "imgui_$version+ds-*.dsc" "imgui $version")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-source --no-check -x "$dsc" "$work/imgui" >&2
src=$work/imgui
# No IME hook: it would need imm32, and the form library's windows take no IME.
flags=(-O2 -std=c++17 -DIMGUI_DISABLE_WIN32_DEFAULT_IME_FUNCTIONS -I"$src")
objects=()
for file in imgui.cpp imgui_draw.cpp imgui_tables.cpp imgui_widgets.cpp imgui_demo.cpp \
    backends/imgui_impl_opengl2.cpp; do
  object=$work/$(basename "$file" .cpp).o
  x86_64-w64-mingw32-g++ "${flags[@]}" -c "$src/$file" -o "$object" >&2
  objects+=("$object")
done
rm -rf "$prefix"
mkdir -p "$prefix/lib/pkgconfig" "$prefix/include/imgui/backends"
x86_64-w64-mingw32-ar rcs "$prefix/lib/libimgui.a" "${objects[@]}"
cp "$src"/imgui.h "$src"/imconfig.h "$src"/imgui_internal.h "$src"/imstb_rectpack.h \
  "$src"/imstb_textedit.h "$src"/imstb_truetype.h "$prefix/include/imgui/"
cp "$src"/backends/imgui_impl_opengl2.h "$prefix/include/imgui/backends/"
# As Debian's imgui.pc, without stb (built in here) and with the renderer's OpenGL.
cat >"$prefix/lib/pkgconfig/imgui.pc" <<PC
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include/imgui

Name: imgui
Description: Dear ImGui $version (core and OpenGL 2 renderer) for MinGW-w64
Version: $version
Libs: -L\${libdir} -limgui -lopengl32
Cflags: -I\${includedir}
PC
echo "$prefix"
