#!/bin/sh
# Runs a Windows program under Wine at 192 DPI: in a prefix of its own beside the test run's
# (a copy of it with LogPixels 192, made once), so that the other tests keep 96 DPI, on a
# display of its own that is large enough for doubled windows. Its wineserver is started here
# with no pipe of the test's and ended with the program.
# Usage: AtDpi192.sh WITH-XVFB WINE PROGRAM [arguments...]
#        AtDpi192.sh WITH-XVFB WINE --host COMMAND [arguments...]   (a command of the host, a
#        script that starts its Windows program itself, runs with the prefix as it is)
set -eu
if [ "${TAVRIX_ON_LARGE_DISPLAY:-}" != 1 ]; then
  with_xvfb=$1
  shift
  TAVRIX_ON_LARGE_DISPLAY=1 exec "$with_xvfb" --screen 2400x1700 sh "$0" "$@"
fi
wine=$1
shift
base=${WINEPREFIX:-$HOME/.wine}
prefix=$base-192dpi
if [ ! -f "$prefix/system.reg" ]; then
  rm -rf "$prefix.partial"
  cp -a "$base" "$prefix.partial"
  mv "$prefix.partial" "$prefix"
fi
export WINEPREFIX="$prefix"
wineserver --kill 2>/dev/null || true
wineserver --persistent </dev/null >/dev/null 2>&1
"$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 192 /f \
  </dev/null >/dev/null 2>&1
# The setting takes effect for the programs of a new wineserver.
wineserver --kill
wineserver --wait 2>/dev/null || true
wineserver --persistent </dev/null >/dev/null 2>&1
status=0
if [ "$1" = --host ]; then
  shift
  "$@" </dev/null || status=$?
else
  "$wine" "$@" </dev/null || status=$?
fi
wineserver --kill 2>/dev/null || true
exit "$status"
