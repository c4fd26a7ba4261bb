#!/bin/sh
# The installed Windows demo started under Wine from the folder it was installed to, as the
# Explorer starts it: the install put the libraries' package, the pkg-config file, the
# toolchain file and the demo with its texture in place, and the demo finds its texture there
# (its main form shows only after the missing-texture box was answered, and nobody answers
# it here), then ends with exit code 0 on Escape. As a control, started from the prefix
# instead, it shows that box.
# Usage: InstalledDemoTest.sh CMAKE BUILD_DIR CONFIG WORK_DIR BINDIR WINE (on a display with a
# window manager, with xdotool)
set -eu
cmake=$1 build=$2 config=$3 work=$4 bindir=$5 wine=$6

rm -rf "$work"
"$cmake" --install "$build" --prefix "$work/prefix" --config "$config" >/dev/null
prefix=$work/prefix
pid=
trap '[ -z "$pid" ] || kill "$pid" 2>/dev/null || true' EXIT
. "$(dirname "$0")/WineWindows.sh"

for file in "$bindir/tavrix-demo.exe" "$bindir/tekstura.jpg" include/Tavrix/Tavrix.h \
  lib/libtavrix_platform.a lib/cmake/Tavrix/TavrixConfig.cmake lib/pkgconfig/tavrix.pc \
  share/tavrix/mingw-w64.cmake; do
  [ -f "$prefix/$file" ] || fail "$file was not installed"
done

# Started where the texture is not, the demo says so in a box titled with its name.
cd "$prefix"
"$wine" "$bindir/tavrix-demo.exe" &
pid=$!
wait_for shows '^tavrix-demo$' || fail "started from $prefix, the demo showed no missing-texture box"
kill "$pid"
wait "$pid" 2>/dev/null || true
pid=
wait_for gone '^tavrix-demo$' || fail "the demo started from $prefix did not end"

cd "$prefix/$bindir"
"$wine" tavrix-demo.exe &
pid=$!
wait_for shows '^Tavrix, OpenGL' || fail "started from $bindir, the demo's window never showed"
end_with_escape demo
echo "the installed demo found its texture in $bindir and ended with 0"
