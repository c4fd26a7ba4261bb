#!/bin/sh
# The clipboard of the Windows build under Wine on the test display: the viewer of the tests
# (tests/e2e/ClipboardViewer.cpp), real keys from xdotool. Text both ways between the viewer and
# xclip (Wine's X11 driver carries its clipboard to the X server's CLIPBOARD), and the view state
# from one running viewer to another with Ctrl+C and Ctrl+V.
# Usage: ClipboardUnderWineTest.sh CLIPBOARD_VIEWER.exe WINE
set -eu
viewer=$1 wine=$2

work=$(mktemp -d)
pids=
cleanup() {
  for each in $pids; do kill "$each" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
. "$(dirname "$0")/WineWindows.sh"
fail() {
  echo "FAILED: $*" >&2
  for log in "$work"/*.err; do echo "standard error of $log:" >&2; cat "$log" >&2; done
  exit 1
}
# Keys go as press and release at once (see DemoUnderWineTest.sh).
press() { xdotool windowactivate --sync "$(window_named "^$1\$")" key --delay 0 "$2"; }
# Lines that the viewer NAME wrote, Wine's CR LF as LF.
lines() { tr -d '\r' <"$work/$1.err"; }
count() { lines "$1" | grep -c "^$2" || true; }
# Presses the key and waits for the viewer's next line that starts with PREFIX.
# Usage: answer NAME KEY PREFIX
answer() {
  before=$(count "$1" "$3")
  press "$1" "$2"
  wait_for sh -c "[ \$(tr -d '\r' <'$work/$1.err' | grep -c '^$3' || true) -gt $before ]" ||
    fail "$1 did not answer $2"
}
view() { answer "$1" W 'view: '; lines "$1" | grep '^view: ' | tail -n 1 | cut -c7-; }
# xclip as the clipboard's owner, in the background until the end or another owner.
# Usage: xclip_owns TEXT
xclip_owns() {
  printf '%s' "$1" | xclip -i -quiet -selection clipboard 2>/dev/null &
  pids="$pids $!"
  wait_for sh -c "[ \"\$(xclip -o -selection clipboard 2>/dev/null)\" = '$1' ]" ||
    fail "xclip did not take the clipboard"
}

# Usage: start NAME [ARGUMENTS...]
start() {
  name=$1
  shift
  "$wine" "$viewer" --caption "$name" --copy-from "$(winepath -w "$work/copy")" \
    --paste-to "$(winepath -w "$work/paste")" "$@" 2>"$work/$name.err" &
  pids="$pids $!"
  wait_for shows "^$name\$" || fail "the window $name never showed"
}

polish='Zażółć gęślą jaźń — ZAŻÓŁĆ'
turned='phi=30 theta=-20 distance=7.5 shiftx=0.5 shifty=-0.25 speedphi=0 speedtheta=0 damping=0.3 spinning=0'

start first --state "$turned"
start second

# The viewer's text to xclip, and xclip's to the viewer.
printf '%s' "z Wine: $polish" >"$work/copy"
answer first S copied
got=$(xclip -o -selection clipboard)
[ "$got" = "z Wine: $polish" ] || fail "xclip read \"$got\""
xclip_owns "od xclip: $polish"
answer first P pasted
[ "$(cat "$work/paste")" = "od xclip: $polish" ] || fail "the viewer read \"$(cat "$work/paste")\""

# Ctrl+C in the first, Ctrl+V in the second: the camera comes over.
before=$(view second)
[ "$before" != "$turned" ] || fail "the second viewer starts turned"
press first ctrl+c
[ "$(view first)" = "$turned" ] || fail "the first viewer's camera changed"
press second ctrl+v
got=$(view second)
[ "$got" = "$turned" ] || fail "Ctrl+V gave \"$got\""

# A text that is no view state changes nothing.
xclip_owns 'phi=1 nonsense'
press first ctrl+v
[ "$(view first)" = "$turned" ] || fail "a text that is no view state changed the camera"
echo "the clipboard carried text both ways and the camera from one viewer to another"
