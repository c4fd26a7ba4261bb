#!/bin/sh
# Files dropped on the Windows drop probe under Wine, through Wine's own XDND target, from the
# tests' XDND source on the test display: one file, then three with spaces and Polish letters,
# each with its point in logical pixels (SCALE device pixels each: 2 in a prefix at 192 DPI);
# the form that did not call DragAcceptFiles gets none.
# Usage: DropUnderWineTest.sh PROBE.exe WINE XDND-SOURCE [SCALE]
set -eu
probe=$1 wine=$2 source=$3 scale=${4:-1}
work=$(mktemp -d)
out=$work/out
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir "$work/my scans"
one="$work/model.obj"
two="$work/my scans/Łódź map.png"
three="$work/zażółć gęślą.ply"
four="$work/plain name.stl"
touch "$one" "$two" "$three" "$four"
"$wine" "$probe" --refuser >"$out" 2>&1 &
pid=$!
for _ in $(seq 150); do
  [ "$(grep -c '^painted' "$out")" -ge 2 ] && break
  sleep 0.1
done
# The client area's corner on the screen, as the probe's window says it (Wine draws its own
# frame).
corner() {
  tr -d '\r' <"$out" | sed -n "s/^painted $1 at //p"
}
set -- $(corner 'drop probe')
px=$1 py=$2
set -- $(corner 'drop refuser')
rx=$1 ry=$2
# Wine's names are its drive Z: paths, the host's root.
dos() { printf 'Z:%s\n' "$1" | tr / '\\'; }
said=$("$source" $((rx + 30 * scale)) $((ry + 30 * scale)) "file://$one" || true)
case $said in *"finished accepted"*)
  echo "FAILED: the form without DragAcceptFiles took the drop: $said" >&2; exit 1;;
esac
"$source" $((px + 37 * scale)) $((py + 41 * scale)) "file://$one" >/dev/null
# Percent escapes for the spaces and the letters of one, the others as they are.
escaped_two=$(printf '%s' "$two" | sed 's/ /%20/g; s/Ł/%C5%81/; s/ó/%C3%B3/; s/ź/%C5%BA/')
"$source" $((px + 150 * scale)) $((py + 90 * scale)) "file://$escaped_two" "file://$three" \
  "file://localhost$four" >/dev/null
expected="drop probe drop 37 41 in
file $(dos "$one")
end
drop probe drop 150 90 in
file $(dos "$two")
file $(dos "$three")
file $(dos "$four")
end"
for _ in $(seq 50); do
  [ "$(grep -c '^end' "$out")" -ge 2 ] && break
  sleep 0.1
done
got=$(tr -d '\r' <"$out" | grep -E '^(drop (probe|refuser) drop|file |end)')
if [ "$got" != "$expected" ]; then
  printf 'FAILED: the probe got\n%s\ninstead of\n%s\n' "$got" "$expected" >&2
  exit 1
fi
echo "every drop gave its names and point; the refuser took none"
