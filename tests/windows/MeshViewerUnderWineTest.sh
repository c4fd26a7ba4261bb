#!/bin/sh
# The mesh viewer example as its Windows user meets it, under Wine on the test display: with no
# argument it shows the model the build writes beside it, and its first frame (--capture) shows
# that model's three faces in view, lit in their colours, covering the middle; a file it cannot
# read ends it with status 1 and the reason, naming the file, on standard error.
# Usage: MeshViewerUnderWineTest.sh MESH_VIEWER.exe WINE
set -eu
viewer=$1 wine=$2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() { echo "MeshViewerUnderWineTest: $*" >&2; exit 1; }

timeout 90 "$wine" "$viewer" --capture frame.png </dev/null ||
  fail "the viewer ended with status $? on its own model"
[ -s frame.png ] || fail "no frame was saved"
eval "$(identify -format 'width=%w height=%h' frame.png)"
# The share of the middle's pixels in the background's colour (SetKolorTla(0x302820)).
background=$(convert frame.png -crop "40x40+$((width / 2 - 20))+$((height / 2 - 20))" +repage \
  -fill white -opaque '#202830' -fill black +opaque white -format '%[fx:mean]' info:)
awk -v share="$background" 'BEGIN { exit !(share == 0) }' ||
  fail "the middle of the frame shows the background (share $background)"
colours=$(identify -format '%k' frame.png)
[ "$colours" -ge 4 ] || fail "the frame has $colours colours: the background and three faces expected"

status=0
timeout 90 "$wine" "$viewer" missing.obj </dev/null 2>errors.txt || status=$?
[ "$status" -eq 1 ] || fail "a missing file ended the viewer with status $status, not 1"
grep -q 'missing\.obj' errors.txt || fail "the reason does not name the file: $(cat errors.txt)"
