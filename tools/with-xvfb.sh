#!/usr/bin/env bash
# Runs a command on a private Xvfb (1280x1024, 24 bits) with openbox as its window manager,
# then stops both. Usage: tools/with-xvfb.sh [--no-wm] [--screen WIDTHxHEIGHT] command [args...]
# (--screen for a larger display, where windows at a scale of 2 fit).
set -euo pipefail

wm=1
if [ "${1:-}" = --no-wm ]; then wm=0; shift; fi
screen=1280x1024
if [ "${1:-}" = --screen ]; then screen=$2; shift 2; fi

fifo=$(mktemp -u)
ready=$(mktemp -u)
pids=()
# Set before the server starts: however the script ends (an interrupt while it waits for the
# server or the window manager included), what it started goes with it.
cleanup() {
  [ ${#pids[@]} -eq 0 ] || kill "${pids[@]}" 2>/dev/null || true
  rm -f "$fifo" "$ready"
}
trap cleanup EXIT

mkfifo "$fifo"
# -noreset: a server resets when its last client leaves (with --no-wm, whenever a probe ends),
# and a reset drops a program's connection that is being made at that moment.
Xvfb -displayfd 3 -screen 0 ${screen}x24 -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>&1 &
pids+=($!)
read -r display <"$fifo"
rm -f "$fifo"
export DISPLAY=":$display"
# The command runs on this X server even from a Wayland desktop, where the program would
# otherwise take the desktop's compositor.
unset WAYLAND_DISPLAY XDG_SESSION_TYPE

if [ "$wm" = 1 ] && command -v openbox >/dev/null; then
  # Openbox runs its start-up command once it manages windows; a window mapped before that
  # may never be mapped at all (and SDL waits for the map without end).
  openbox --sm-disable --startup "touch $ready" >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do
    [ -e "$ready" ] && break
    sleep 0.1
  done
  if [ ! -e "$ready" ]; then
    echo "with-xvfb: openbox did not come up within 10 s; the command runs without a window" \
      "manager it can count on" >&2
  fi
  rm -f "$ready"
fi

"$@"
