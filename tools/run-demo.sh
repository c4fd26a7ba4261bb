#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine for the demo, builds it and starts it from the folder that
# holds its texture, on the session's X11 or Wayland display. Without a reachable display it
# runs on a private Xvfb instead, saves a screenshot of the window after two seconds and says
# where it is.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh demo
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVRIX_BUILD_TESTS=OFF -DTAVRIX_BUILD_BENCH=OFF
cmake --build build -j"$(nproc)" --target tavrix-demo

cd build/app
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec ./tavrix-demo
fi
# A Wayland session without XWayland: the demo takes the compositor itself.
wayland=${WAYLAND_DISPLAY:-}
[ -n "$wayland" ] && [ "${wayland#/}" = "$wayland" ] && wayland="${XDG_RUNTIME_DIR:-}/$wayland"
if [ -n "${WAYLAND_DISPLAY:-}" ] && [ -S "$wayland" ]; then
  exec ./tavrix-demo
fi

echo "No display reachable: running the demo on a private Xvfb."
shot="$PWD/tavrix-demo.png"
../../tools/with-xvfb.sh --no-wm bash -c '
  ./tavrix-demo & demo=$!
  sleep 2
  id=$(xwininfo -root -tree | awk "/Tavrix, OpenGL/ {print \$1; exit}")
  import -window "${id:-root}" "$1"
  kill "$demo"; wait "$demo" || true
' _ "$shot"
echo "Screenshot of the demo: $shot"
