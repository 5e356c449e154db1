#!/bin/bash
# Without a display (DISPLAY, WAYLAND_DISPLAY and SDL_VIDEODRIVER unset) the program says so on
# stderr and ends with status 2 before the dialogue starts, instead of drawing the chart where
# nobody sees it.
# Usage: no_display.sh BUILD_DIR SOURCE_DIR
set -u
build=$1
sim=$build/veltor-sim
[ -x "$sim" ] || { echo "skip: $sim is not built"; exit 77; }
if ! SDL_VIDEODRIVER=dummy timeout 10 "$sim" </dev/null 2>/dev/null | grep -q "WELCOME TO THE VELTOR DATA LOGGER"; then
  echo "skip: veltor-sim does not run the dialogue yet"; exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf '1\n5\n1\nN\nN\n' |
  env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER XDG_RUNTIME_DIR="$work" timeout 20 "$sim" >"$work/out" 2>"$work/err"
status=$?
fail=0
[ $status -eq 2 ] || { echo "FAIL: exit status $status, expected 2"; fail=1; }
grep -q "no display" "$work/err" || { echo "FAIL: stderr does not say there is no display:"; cat "$work/err"; fail=1; }
grep -q "DISPLAY" "$work/err" || { echo "FAIL: stderr does not tell what to do"; fail=1; }
[ -s "$work/out" ] && { echo "FAIL: the dialogue started:"; cat "$work/out"; fail=1; }
[ $fail -eq 0 ] && echo "no display: ok"
exit $fail
