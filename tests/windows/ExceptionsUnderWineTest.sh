#!/bin/sh
# Exceptions from handlers in the Windows build, under Wine on the test display: the viewer whose
# key and timer handlers throw (tests/e2e/ExceptionViewer.cpp), real keys from xdotool, the
# system's boxes found by their titles and compared through screenshots (ImageMagick).
# Usage: ExceptionsUnderWineTest.sh EXCEPTION_VIEWER.exe WINE
set -eu
viewer=$1 wine=$2

work=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
. "$(dirname "$0")/WineWindows.sh"
fail() {
  echo "FAILED: $*" >&2
  echo "standard error of the viewer:" >&2
  cat "$work/err" >&2 || true
  exit 1
}
boxes() { xdotool search --onlyvisible --name '^exception_viewer$' 2>/dev/null | wc -l; }
said() { tr -d '\r' <"$work/err" | grep -q "$1"; }
# Keys go as press and release at once (see DemoUnderWineTest.sh).
press() { xdotool windowactivate --sync "$1" key --delay 0 "$2"; }
shot() { import -window "$1" "$work/$2.png"; }
same() { [ "$(compare -metric AE "$work/$1.png" "$work/$2.png" null: 2>&1 || true)" = 0 ]; }

start() {
  "$wine" "$viewer" "$@" 2>"$work/err" &
  pid=$!
  wait_for shows '^Tavrix, OpenGL' || fail "the viewer's window never showed"
  window=$(window_named '^Tavrix, OpenGL')
}
box_after() {
  press "$window" "$1"
  wait_for shows '^exception_viewer$' || fail "no box after $1"
  box=$(window_named '^exception_viewer$')
}
dismiss() {
  press "$box" Return
  wait_for gone '^exception_viewer$' || fail "Enter left the box open"
}
# The picture of the box once it has been drawn: two screenshots a moment apart agree.
settled_shot() {
  shot "$box" "$1.before"
  sleep 0.3
  shot "$box" "$1"
  same "$1.before" "$1"
}
shows_picture() {
  shot "$box" "$1.now"
  same "$1.now" "$2"
}

# A key handler's exception, an Exception (E) or a std::runtime_error (R): its box shows what
# ShowMessage shows for its message; another type's box (an int's, an empty message) does not;
# the next key works; Escape ends with 0.
start
box_after M
wait_for settled_shot reference || fail "no settled picture of the reference box"
dismiss
for key in E R; do
  box_after $key
  wait_for shows_picture exception reference ||
    fail "the exception's box does not show its message ($key)"
  dismiss
done
box_after O
shows_picture other reference && fail "a box of no text looks like the message's"
dismiss
press "$window" C
wait_for said 'key C 1' || fail "the key after the exceptions did nothing"
end_with_escape viewer
echo "the key handler's exceptions were shown, the next key worked, the viewer ended with 0"

# A timer that throws at every tick: one box, the other ticks on standard error.
start
box_after T
most=0
ticks_done() {
  count=$(boxes)
  [ "$count" -gt "$most" ] && most=$count
  said 'tavrix: tick 50'
}
wait_for ticks_done || fail "the ticks stopped behind the box"
[ "$most" = 1 ] || fail "$most boxes were open at once"
for tick in $(seq 2 50); do
  said "tavrix: tick $tick\$" || fail "tick $tick is missing on standard error"
done
dismiss
end_with_escape viewer
echo "a timer that threw at every tick opened one box"

# The program's own OnException gets the exception; no box opens.
start --on-exception
press "$window" E
wait_for said 'OnException: Nie mo' || fail "OnException got nothing"
press "$window" R
both_received() { [ "$(tr -d '\r' <"$work/err" | grep -c 'OnException: Nie mo')" = 2 ]; }
wait_for both_received || fail "OnException did not get the std::runtime_error's message"
press "$window" C
wait_for said 'key C 1' || fail "the key after the exception did nothing"
[ "$(boxes)" = 0 ] || fail "a box opened although OnException was set"
end_with_escape viewer
echo "OnException received the exception"
