#!/bin/sh
# Starts the key probe through env with the arguments (split at spaces: the environment's
# changes, or an emulator such as wine that runs the probe), waits
# until it has painted, gives the X focus to the first visible window the search finds (the
# probe's own, or weston's for a probe on Wayland), presses the keys with xdotool and prints
# what the probe wrote.
# Usage: TypeIntoKeyProbe.sh PROBE "ENV-ARGUMENTS" "XDOTOOL-SEARCH-ARGUMENTS" KEY...
set -eu
probe=$1 environment=$2 search=$3
shift 3
out=$(mktemp)
trap 'rm -f "$out"' EXIT
# shellcheck disable=SC2086 # the environment's changes are words
env $environment "$probe" >"$out" 2>&1 &
pid=$!
for _ in $(seq 100); do
  grep -q '^painted' "$out" && break
  sleep 0.1
done
# shellcheck disable=SC2086 # the search's arguments are words
window=$(xdotool search --onlyvisible $search | head -n 1)
# A window manager activates the window (Wine wants it); without one the focus is set directly.
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
xdotool key --delay 30 "$@"
wait "$pid" || true
cat "$out"
