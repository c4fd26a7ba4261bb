# Shell functions of the tests that drive a Windows program under Wine from outside: failing a
# test, waiting, the program's windows found by their titles, and ending the program. Sourced
# by those tests; one that says more on a failure defines its own fail after this.
fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# Waits up to 20 s for the command to succeed.
wait_for() {
  for _ in $(seq 200); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  return 1
}
# Wine may replace a window's X window while it sets the window up: only a mapped one counts,
# and it is looked up again for each step.
window_named() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1; }
shows() { [ -n "$(window_named "$1")" ]; }
gone() { [ -z "$(window_named "$1")" ]; }

# Escape ends the program started as $pid (the demo or a viewer, named WHAT in the failure); it
# must end with exit code 0. Usage: end_with_escape WHAT
end_with_escape() {
  xdotool windowactivate --sync "$(window_named '^Tavrix, OpenGL')" key --delay 0 Escape
  status=0
  wait "$pid" || status=$?
  pid=
  [ "$status" = 0 ] || fail "the $1 ended with exit code $status"
}
