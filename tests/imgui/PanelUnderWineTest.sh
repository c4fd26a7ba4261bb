#!/bin/sh
# The Windows build's ImGui panel under Wine on the test display, with real pointer and keys from
# xdotool: a click on the check box toggles it, a drag of the slider moves it and not the scene,
# a drag beside the panel turns the scene, typing into the text field gives its characters (with
# Shift and a Polish letter) and the key handler none of them, Enter there maximises nothing, and
# with no field in use the keys reach the form. The viewer (tests/imgui/PanelViewer.cpp) prints
# its panel's places and a line of its state at each change.
# Usage: PanelUnderWineTest.sh IMGUI_PANEL_VIEWER.exe WINE WINEWINDOWS.SH
set -eu
viewer=$1 wine=$2

work=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
. "$3"
fail() {
  echo "FAILED: $*" >&2
  echo "the viewer's output:" >&2
  cat "$work/out" "$work/err" >&2 || true
  exit 1
}
# Wine writes lines ending in CR LF.
state() { tr -d '\r' <"$work/out" | grep '^state ' | tail -n 1; }
state_has() { state | grep -q -- "$1"; }

"$wine" "$viewer" >"$work/out" 2>"$work/err" &
pid=$!
wait_for shows '^Tavrix, OpenGL' || fail "the viewer's window never showed"
wait_for grep -q '^places' "$work/out" || fail "the viewer printed no places"
window=$(window_named '^Tavrix, OpenGL')
xdotool windowactivate --sync "$window" 2>/dev/null || true
# Wine's X window is the client area.
origin_x=$(xwininfo -id "$window" | awk '/Absolute upper-left X/ { print $4 }')
origin_y=$(xwininfo -id "$window" | awk '/Absolute upper-left Y/ { print $4 }')
set -- $(tr -d '\r' <"$work/out" | grep '^places')
check_x=$2 check_y=$3 slider_left=$4 slider_right=$5 slider_y=$6 text_x=$7 text_y=$8 scale=$9
at() { echo "$((origin_x + $1 * scale)) $((origin_y + $2 * scale))"; }
drag() { # FROM-X TO-X Y STATE: held until the state shows STATE, then released
  xdotool mousemove $(at "$1" "$3") sleep 0.2 mousedown 1 sleep 0.1 \
    mousemove $(at $((($1 + $2) / 2)) "$3") sleep 0.1 mousemove $(at "$2" "$3")
  wait_for state_has "$4" || fail "the drag from $1 to $2 at $3 did not give $4: $(state)"
  drag_state=$(state)
  xdotool mouseup 1 sleep 0.2
}

xdotool mousemove $(at "$check_x" "$check_y") sleep 0.2 click 1
wait_for state_has 'checked=1' || fail "the click left the check box as it was"

drag $((slider_left + 5)) $((slider_right - 2)) "$slider_y" 'level=1.00'
case $drag_state in *'phi=0.0 '*) ;; *) fail "the slider's drag turned the scene: $drag_state" ;; esac

drag 300 350 300 'phi=10.0 '

xdotool mousemove $(at "$text_x" "$text_y") sleep 0.2 click 1 sleep 0.3 type --delay 80 'Abą'
wait_for state_has 'text=Abą$' || fail "the text field did not get Abą"
xdotool key Return sleep 0.5
state_has 'keys= ' || fail "the key handler saw keys typed into the field"
width=$(xwininfo -id "$window" | awk '/Width/ { print $2 }')
[ "$width" -lt 800 ] || fail "Enter in the field maximised the window"

xdotool mousemove $(at 300 300) sleep 0.2 click 1 sleep 0.3 key x
wait_for state_has 'keys=88,' || fail "with no field in use the key handler missed x"
echo "the panel took its input and left the rest to the form"
end_with_escape viewer
