#!/usr/bin/env bash
# Takes docs/screenshot.png: the demo, started from its folder in a build tree, on a private
# Xvfb with openbox, a quarter of a second after its window appears: the sphere has turned a
# little by then, with the north mark near the middle.
# Usage: tools/screenshot.sh [build dir, default build]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
[ -x "$build/app/tavrix-demo" ] || { echo "No $build/app/tavrix-demo: build first." >&2; exit 1; }
[ -f "$build/app/tekstura.jpg" ] || echo "Warning: no tekstura.jpg beside the demo." >&2

"$root/tools/with-xvfb.sh" bash -c '
  cd "$1/app"
  ./tavrix-demo & demo=$!
  trap "kill $demo 2>/dev/null || true" EXIT
  for _ in $(seq 100); do
    for id in $(xdotool search --pid "$demo" 2>/dev/null); do
      xwininfo -id "$id" | grep -q "\"Tavrix, OpenGL" &&
        xwininfo -id "$id" | grep -q IsViewable && window=$id
    done
    [ -n "${window:-}" ] && break
    sleep 0.1
  done
  [ -n "${window:-}" ] || { echo "The demo window did not appear." >&2; exit 1; }
  sleep 0.25
  import -frame -window "$window" "$2"
  kill "$demo"
  wait "$demo" || true
' _ "$build" "$root/docs/screenshot.png"
echo "Wrote $root/docs/screenshot.png"
