#!/bin/sh
# The installed demo as a user starts it: <prefix>/bin/tavrix-demo from an unrelated folder, in
# an installed tree moved after installing; by absolute and relative path, through a link to
# the launcher and found on PATH. Its window must show the textured sphere (coloured, where the
# sphere without its texture is grey) and no message box (the boxes are titled with the
# program's name), and closing the window must end it with exit code 0. The launcher execs the
# demo, so the window carries the pid that was started. As a control, the bare binary started
# from that folder must show its missing-texture box and, once the box is closed, the grey
# sphere.
# Usage: DemoLauncherTest.sh CMAKE BUILD_DIR CONFIG WORK_DIR BINDIR LIBEXECDIR (on a display
# with a window manager, with xdotool, xwininfo, wmctrl and ImageMagick's import)
set -eu
cmake=$1 build=$2 config=$3 work=$4 bindir=$5 libexecdir=$6
[ -n "${DISPLAY:-}" ] || { echo "No DISPLAY: run under tools/with-xvfb.sh" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work/elsewhere" "$work/links"
"$cmake" --install "$build" --prefix "$work/installed" --config "$config" >/dev/null
mv "$work/installed" "$work/prefix"
prefix=$work/prefix
ln -s "$prefix/$bindir/tavrix-demo" "$work/links/tavrix-demo"

demo=
trap '[ -z "$demo" ] || kill "$demo" 2>/dev/null || true' EXIT
fail() { echo "FAIL ($case): $*" >&2; exit 1; }

# The first shown window of the demo whose title matches the pattern, or nothing. (xdotool
# does not match the titles, which are UTF-8; xwininfo reads them.)
window() {
  for id in $(xdotool search --onlyvisible --pid "$demo" 2>/dev/null); do
    if xwininfo -id "$id" 2>/dev/null |
      sed -n 's/^xwininfo: Window id: [^ ]* "\(.*\)"$/\1/p' | grep -q -- "$1"; then
      echo "$id"
      return
    fi
  done
}

# The percentage of clearly coloured pixels (channels more than 48 apart) in a window.
coloured_percent() {
  import -window "$1" -depth 8 ppm:- | od -An -v -tu1 | awk '
    {
      for (i = 1; i <= NF; i++) {
        b = $i
        if (fields < 4) { # the header: P6, width, height, maximum, each ended by white space
          if (b == 32 || b == 9 || b == 10 || b == 13) {
            if (token != "") { field[++fields] = token; token = "" }
          } else
            token = token sprintf("%c", b)
          continue
        }
        rgb[n++ % 3] = b
        if (n % 3) continue
        hi = rgb[0]; lo = rgb[0]
        for (k = 1; k < 3; k++) { if (rgb[k] > hi) hi = rgb[k]; if (rgb[k] < lo) lo = rgb[k] }
        if (hi - lo > 48) coloured++
      }
    }
    END {
      if (field[1] != "P6" || field[4] != 255 || n != field[2] * field[3] * 3 || n == 0) {
        print "not a picture" > "/dev/stderr"; exit 1
      }
      printf "%d\n", 100 * coloured / (n / 3)
    }'
}

# Starts a command from the unrelated folder (with a folder put first on PATH, if given) and
# waits for its main window; sets $demo, $main and $box (a message box seen before the main
# window, if any).
start() {
  (cd "$work/elsewhere" && PATH=${2:+$2:}$PATH && exec "$1") &
  demo=$!
  main= box=
  i=0
  while [ $i -lt 200 ] && [ -z "$main" ] && [ -z "$box" ]; do
    box=$(window '^tavrix-demo$')
    main=$(window '^Tavrix, OpenGL')
    i=$((i + 1))
    [ -n "$main$box" ] || sleep 0.1
  done
}

# Closes the main window and checks that the demo ends with exit code 0.
close() {
  wmctrl -i -c "$main"
  i=0
  while kill -0 "$demo" 2>/dev/null && [ $i -lt 50 ]; do sleep 0.1; i=$((i + 1)); done
  kill -0 "$demo" 2>/dev/null && fail "closing the window did not end the demo"
  status=0
  wait "$demo" || status=$?
  demo=
  [ "$status" -eq 0 ] || fail "the demo ended with $status"
}

for case in absolute-path relative-path link found-on-path; do
  case $case in
    absolute-path) start "$prefix/$bindir/tavrix-demo" ;;
    relative-path) start "../prefix/$bindir/tavrix-demo" ;;
    link) start "$work/links/tavrix-demo" ;;
    found-on-path) start tavrix-demo "$work/links" ;;
  esac
  [ -z "$box" ] || fail "a message box titled tavrix-demo appeared"
  [ -n "$main" ] || fail "no demo window with the pid that was started"
  sleep 0.5
  box=$(window '^tavrix-demo$')
  [ -z "$box" ] || fail "a message box appeared beside the window"
  percent=$(coloured_percent "$main")
  echo "$case: ${percent}% of the window coloured"
  [ "$percent" -ge 4 ] || fail "the sphere is not textured: ${percent}% of the window coloured"
  close
done

case=bare-binary
start "$prefix/$libexecdir/tavrix/tavrix-demo"
[ -n "$box" ] || fail "no missing-texture box titled tavrix-demo"
wmctrl -i -c "$box"
i=0
while [ $i -lt 100 ] && [ -z "$main" ]; do
  main=$(window '^Tavrix, OpenGL')
  [ -n "$main" ] || sleep 0.1
  i=$((i + 1))
done
[ -n "$main" ] || fail "no demo window after the box"
sleep 0.5
percent=$(coloured_percent "$main")
echo "$case: ${percent}% of the window coloured"
[ "$percent" -lt 4 ] || fail "the sphere without its texture counts as coloured (${percent}%)"
close
