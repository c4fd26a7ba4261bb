#!/usr/bin/env bash
# Runs a command on a private Xvfb (1280x1024, 24 bits) with openbox as its window manager,
# then stops both. Usage: tools/with-xvfb.sh [--no-wm] command [args...]
set -euo pipefail

wm=1
if [ "${1:-}" = --no-wm ]; then wm=0; shift; fi

fifo=$(mktemp -u)
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
xvfb=$!
read -r display <"$fifo"
rm -f "$fifo"
export DISPLAY=":$display"

pids=("$xvfb")
if [ "$wm" = 1 ] && command -v openbox >/dev/null; then
  openbox --sm-disable >/dev/null 2>&1 &
  pids+=($!)
  # The window manager is up once it owns the screen's selection.
  for _ in $(seq 50); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break
    sleep 0.1
  done
fi
trap 'kill "${pids[@]}" 2>/dev/null || true' EXIT

"$@"
