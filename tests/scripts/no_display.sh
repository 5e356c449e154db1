#!/bin/bash
# Without a display (DISPLAY, WAYLAND_DISPLAY and SDL_VIDEODRIVER unset) the program says so on
# stderr and ends with status 2 before the dialogue starts, instead of drawing the chart where
# nobody sees it. Its message says what failed and the ways that work, and is the only line on
# stderr, with or without XDG_RUNTIME_DIR (no Wayland probe complains first); a video driver the
# user names is the one tried; --no-window, which it names, runs without one.
# Usage: no_display.sh BUILD_DIR SOURCE_DIR
set -u
build=$1
sim=$build/veltor-sim
[ -x "$sim" ] || { echo "skip: $sim is not built"; exit 77; }
if ! SDL_VIDEODRIVER=dummy timeout 10 "$sim" </dev/null 2>/dev/null | grep -q "WELCOME TO THE VELTOR DATA LOGGER"; then
  echo "FAIL: veltor-sim ended before its first question"; exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf '1\n5\n1\nN\nN\n' |
  env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER XDG_RUNTIME_DIR="$work" timeout 20 "$sim" >"$work/out" 2>"$work/err"
status=$?
fail=0
[ $status -eq 2 ] || { echo "FAIL: exit status $status, expected 2"; fail=1; }
# What failed, and every way that works, in one line.
ways="run it in a desktop, over ssh -X, under xvfb-run, or with no window: --no-window (or SDL_VIDEODRIVER=dummy)"
grep -qxF "veltor-sim: no display: the chart's window cannot be opened (DISPLAY is not set); $ways" "$work/err" ||
  { echo "FAIL: stderr does not say what failed and the ways that work:"; cat "$work/err"; fail=1; }
[ -s "$work/out" ] && { echo "FAIL: the dialogue started:"; cat "$work/out"; fail=1; }

# Nothing before the logger's own line, where there is no Wayland and no XDG_RUNTIME_DIR either.
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u XDG_RUNTIME_DIR -u WAYLAND_SOCKET timeout 20 "$sim" \
  </dev/null >"$work/out" 2>"$work/err"
status=$?
# The note of a run by root, where it is one, aside.
grep -v '^veltor-sim: running as root: ' "$work/err" >"$work/err.logger"
if [ $status -ne 2 ] || [ "$(wc -l <"$work/err.logger")" -ne 1 ] || ! grep -q "^veltor-sim: no display" "$work/err.logger"; then
  echo "FAIL: without XDG_RUNTIME_DIR: status $status, stderr should be the one line of the logger:"
  cat "$work/err"; fail=1
fi
# SDL_VIDEODRIVER set by the user is not overridden: only that driver is tried, so SDL does not
# fall back to drawing off screen. (SDL keeps a few blocks when its only driver fails to start; a
# sanitizer build would report them as ours.)
env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" timeout 20 "$sim" </dev/null >"$work/out" 2>"$work/err"
status=$?
if [ $status -ne 2 ] || ! grep -q "no display" "$work/err" || grep -q "off screen" "$work/err"; then
  echo "FAIL: SDL_VIDEODRIVER=x11 without a display: status $status, stderr:"; cat "$work/err"; fail=1
fi
# A display named that nothing answers at is named as what failed.
env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=:97 XDG_RUNTIME_DIR="$work" \
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" timeout 20 "$sim" </dev/null >"$work/out" 2>"$work/err"
status=$?
if [ $status -ne 2 ] || ! grep -qxF "veltor-sim: no display: the chart's window cannot be opened (nothing answers at DISPLAY=:97); $ways" "$work/err"; then
  echo "FAIL: DISPLAY=:97 with nothing there: status $status, stderr:"; cat "$work/err"; fail=1
fi
# The ways it names without a display do run: --no-window asks its first question.
if ! env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER timeout 10 "$sim" --no-window </dev/null 2>/dev/null |
  grep -q "WELCOME TO THE VELTOR DATA LOGGER"; then
  echo "FAIL: veltor-sim --no-window without a display ended before its first question"; fail=1
fi
[ $fail -eq 0 ] && echo "no display: ok"
exit $fail
