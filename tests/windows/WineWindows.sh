# Shell functions of the tests that drive a Windows program under Wine from outside: waiting
# and the program's windows found by their titles. Sourced by those tests.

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
