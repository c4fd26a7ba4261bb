#!/bin/sh
# The Windows demo as its user meets it, under Wine on the test display: real input from
# xdotool, screenshots of its window from ImageMagick's import.
# Usage: DemoUnderWineTest.sh DEMO.exe TEXTURE WINE
set -eu
demo=$1 texture=$2 wine=$3

work=$(mktemp -d)
shots=$work/shots
mkdir "$shots"
cp "$texture" "$work/tekstura.jpg"
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
. "$(dirname "$0")/WineWindows.sh"
shot() { import -window "$window" "$shots/$1.png"; }
# How bright the middle of a shot is, from 0 to 1.
centre_brightness() {
  identify -format '%[fx:mean]' "$shots/$1.png[40x40+$((cx - 20))+$((cy - 20))]"
}
differing_pixels() { compare -metric AE "$shots/$1.png" "$shots/$2.png" null: 2>&1 || true; }

cd "$work"
"$wine" "$demo" &
pid=$!

wait_for shows '^Tavrix, OpenGL' || fail "the demo's window never showed"

# The window's size, and its screenshot with the middle not black.
sphere_drawn() {
  window=$(window_named '^Tavrix, OpenGL')
  [ -n "$window" ] || return 1
  eval "$(xdotool getwindowgeometry --shell "$window")" || return 1
  cx=$((WIDTH / 2)) cy=$((HEIGHT / 2))
  shot start 2>/dev/null || return 1
  awk -v mean="$(centre_brightness start)" 'BEGIN { exit !(mean > 0.05) }'
}
wait_for sphere_drawn || fail "the middle of the window stays black: no sphere"

# A click on the sphere stops its start-up spin.
xdotool mousemove --window "$window" "$cx" "$cy" click 1
sleep 0.5
shot still
sleep 0.5
shot still2
[ "$(differing_pixels still still2)" = 0 ] || fail "the sphere goes on turning after a click"

# A slow left drag turns it; held still at the end, it starts no spin.
xdotool mousemove --window "$window" "$cx" "$cy" mousedown 1
for step in 1 2 3 4 5 6 7 8; do
  xdotool mousemove --window "$window" $((cx + step * 15)) "$cy"
  sleep 0.05
done
sleep 0.3
xdotool mouseup 1
sleep 0.5
shot dragged
turned=$(differing_pixels still dragged)
echo "the drag changed $turned pixels"
[ "$turned" -gt 1000 ] || fail "a left drag did not turn the sphere"

# F1 shows the about box, Enter dismisses it.
xdotool windowactivate --sync "$window" key --delay 0 F1
wait_for shows '^TTavrix$' || fail "F1 showed no box titled TTavrix"
box=$(window_named '^TTavrix$')
# Keys go as press and release at once: a release that came after the window it belongs to is
# gone would never reach Wine, which would keep the key held for the programs that come after.
xdotool windowactivate --sync "$box" key --delay 0 Return
wait_for gone '^TTavrix$' || fail "Enter left the about box open"

end_with_escape demo
echo "the demo drew, turned, showed its box and ended with 0"
