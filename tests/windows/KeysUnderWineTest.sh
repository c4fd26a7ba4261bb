#!/bin/sh
# The Windows key probe under Wine on the test display, its keys from xdotool: the same codes
# and characters as on X11 and Wayland. Usage: KeysUnderWineTest.sh PROBE.exe WINE TYPE-SCRIPT
set -eu
probe=$1 wine=$2 type_into=$3
expected='down 41
char 0061
up 41
down 31
char 0021
up 31
down BA
char 003B
up BA
down BF
char 002F
up BF
down C0
char 0060
up C0
down DB
char 005B
up DB
down DC
char 005C
up DC
down DD
char 005D
up DD
down DE
char 0027
up DE
down 74
up 74
down 7A
up 7A
down 7B
up 7B
down 41
char 0001
up 41
sysdown 41
syschar 0061
up 41
down 1B
char 001B
up 1B'
# Wine writes lines ending in CR LF; its notices go elsewhere.
got=$(sh "$type_into" "$probe" "$wine" "--name ^key.probe$" \
  a shift+1 semicolon slash grave bracketleft backslash bracketright apostrophe F5 F11 F12 \
  ctrl+a alt+a Escape | tr -d '\r' | grep -E '^(sys)?(down|up|char) ')
if [ "$got" != "$expected" ]; then
  echo "FAILED: the probe got" >&2
  echo "$got" >&2
  exit 1
fi
echo "every key gave its code and character"
