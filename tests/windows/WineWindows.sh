# Shared by the scripts that drive programs under Wine (sourced): failing a test, waiting, and
# finding shown windows by title.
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

# Escape ends the demo started as $pid; it must end with exit code 0.
end_demo_with_escape() {
  xdotool windowactivate --sync "$(window_named '^Tavrix, OpenGL')" key --delay 0 Escape
  status=0
  wait "$pid" || status=$?
  pid=
  [ "$status" = 0 ] || fail "the demo ended with exit code $status"
}
