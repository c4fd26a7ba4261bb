#!/usr/bin/env bash
# The helper scripts of tools/ with stand-ins on the PATH for what they would run: apt-get and
# the package queries (nothing is installed), and an openbox that never comes up.
# Usage: ToolsTest.sh TOOLS_FOLDER
set -euo pipefail
tools=$1

work=$(mktemp -d)
started=()
cleanup() {
  [ ${#started[@]} -eq 0 ] || kill "${started[@]}" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# Stand-ins: each call is logged; dpkg-query reports every package installed.
mkdir "$work/bin"
for tool in apt-get sudo locale-gen; do
  printf '#!/bin/sh\necho "%s $*" >>"%s/calls"\n' "$tool" "$work" >"$work/bin/$tool"
done
printf '#!/bin/sh\necho "dpkg-query $*" >>"%s/calls"\nprintf "install ok installed"\n' \
  "$work" >"$work/bin/dpkg-query"
# An openbox that never runs its start-up command; it notes its pid and display.
printf '#!/bin/sh\necho "$$ $DISPLAY" >"%s/openbox"\nexec sleep 600\n' "$work" \
  >"$work/bin/openbox"
chmod +x "$work/bin"/*
export PATH="$work/bin:$PATH"

# install-deps.sh: a set it does not know, or more than one, is refused before any package is
# asked about or installed; a known one is looked up.
for arguments in tests "test windows" --help; do
  rm -f "$work/calls"
  status=0
  # shellcheck disable=SC2086 # the words are the arguments
  "$tools/install-deps.sh" $arguments 2>"$work/err" || status=$?
  [ "$status" = 2 ] || fail "install-deps.sh $arguments ended with $status"
  grep -q "no package set \"$arguments\"" "$work/err" ||
    fail "install-deps.sh $arguments said: $(cat "$work/err")"
  [ ! -e "$work/calls" ] || fail "install-deps.sh $arguments ran: $(cat "$work/calls")"
done
rm -f "$work/calls"
"$tools/install-deps.sh" bench >/dev/null
grep -q "dpkg-query .* freeglut3-dev" "$work/calls" || fail "install-deps.sh bench asked nothing"
! grep -q "^apt-get" "$work/calls" || fail "install-deps.sh bench installed what is installed"
echo "install-deps.sh refused unknown sets and looked up a known one"

# with-xvfb.sh: a window manager that never comes up is said on standard error, and the
# command still runs.
"$tools/with-xvfb.sh" sh -c 'xdpyinfo >/dev/null && echo ran' >"$work/out" 2>"$work/err" ||
  fail "with-xvfb.sh failed: $(cat "$work/err")"
grep -q '^ran$' "$work/out" || fail "the command did not run on the server"
grep -q "openbox did not come up" "$work/err" || fail "nothing said of the window manager"

# Interrupted while it waits for the window manager, it stops the server and the window
# manager it started.
rm -f "$work/openbox"
"$tools/with-xvfb.sh" sleep 600 2>/dev/null &
script=$!
started+=("$script")
for _ in $(seq 100); do
  [ -s "$work/openbox" ] && break
  sleep 0.1
done
[ -s "$work/openbox" ] || fail "with-xvfb.sh started no window manager"
read -r openbox display <"$work/openbox"
xvfb=$(pgrep -P "$script" -x Xvfb) || fail "no Xvfb of with-xvfb.sh's"
started+=("$openbox" "$xvfb")
kill -TERM "$script"
wait "$script" 2>/dev/null || true
gone() { ! kill -0 "$1" 2>/dev/null; }
for _ in $(seq 50); do
  gone "$xvfb" && gone "$openbox" && break
  sleep 0.1
done
gone "$xvfb" || fail "the server $display (pid $xvfb) outlived the interrupted with-xvfb.sh"
gone "$openbox" || fail "the window manager (pid $openbox) outlived the interrupted with-xvfb.sh"
echo "with-xvfb.sh said the window manager never came up, and cleaned up when interrupted"
