#!/usr/bin/env bash
# Installs the Debian packages that are missing: "demo" (the default) for building and running
# the demo, "mesh" for the mesh library as well, "test" for everything the tests need as well,
# "windows" for the Windows build and its tests under Wine, "bench" for the benchmarks. Uses sudo when not run as root.
# Usage: tools/install-deps.sh [demo|mesh|test|windows|bench]
set -euo pipefail

demo=(build-essential cmake pkg-config libsdl2-dev libsdl2-ttf-dev libgl-dev libglu1-mesa-dev
      libjpeg-dev libpng-dev zlib1g-dev libfontconfig-dev libx11-dev libxft-dev fonts-dejavu-core
      xvfb xauth
      x11-utils imagemagick)
# Dear ImGui for Tavrix::imgui (its imgui.pc requires stb).
demo+=(libimgui-dev libstb-dev)
# clang: the package tests build a viewer with a compiler whose default standard is C++14.
# xclip, wl-clipboard: the other side of the clipboard in its tests.
test=(libgtest-dev libbenchmark-dev xdotool openbox wmctrl locales valgrind libglib2.0-dev libjpeg-turbo-progs
      weston x11-xkb-utils x11-xserver-utils clang xclip wl-clipboard
      # the drop tests' Wayland drag source: libwayland-client and xdg-shell's protocol
      libwayland-dev wayland-protocols)

# "windows": the cross compilers, zlib built for them, dpkg-source (libpng is built from Debian's
# source, see tools/build-libpng-mingw.sh), GoogleTest's source, pkg-config, Wine, and the
# display and X tools the tests run with; utfcpp's headers for assimp's build
# (tools/build-assimp-mingw.sh).
windows=(cmake make pkg-config g++-mingw-w64-x86-64-win32 libz-mingw-w64-dev dpkg-dev googletest
         wine wine64 xvfb xauth openbox xdotool imagemagick locales xclip libutfcpp-dev
         # the drop test's XDND source, built for the host
         g++ libx11-dev)

# "mesh": the mesh library's assimp and RapidJSON (headers only); the tests need them too.
mesh=(libassimp-dev rapidjson-dev)

# "bench": what tools/run-benchmarks.sh needs besides the demo's packages; the mesh library's,
# and the readers its benchmark compares assimp with.
bench=(libbenchmark-dev freeglut3-dev openbox libtinyobjloader-dev libtinygltf-dev)

# Any other argument is refused before anything is installed: a misspelt set must not install
# another one.
set_name=${1:-demo}
case "$#:$set_name" in
  [01]:demo) wanted=("${demo[@]}") ;;
  1:test) wanted=("${demo[@]}" "${test[@]}" "${mesh[@]}") ;;
  1:mesh) wanted=("${demo[@]}" "${mesh[@]}") ;;
  1:windows) wanted=("${windows[@]}") ;;
  1:bench) wanted=("${demo[@]}" "${mesh[@]}" "${bench[@]}") ;;
  *)
    echo "install-deps: no package set \"$*\": give one of demo (the default), mesh, test," \
      "windows, bench" >&2
    exit 2
    ;;
esac

missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# One test checks numbers in a locale whose decimal separator is a comma.
if { [ "$set_name" = test ] || [ "$set_name" = windows ]; } && ! locale -a 2>/dev/null | grep -qi '^pl_PL\.utf-\?8$'; then
  as_root sed -i 's/^# *\(pl_PL.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^pl_PL.UTF-8 UTF-8' /etc/locale.gen || echo 'pl_PL.UTF-8 UTF-8' | as_root tee -a /etc/locale.gen >/dev/null
  as_root locale-gen >/dev/null
fi
