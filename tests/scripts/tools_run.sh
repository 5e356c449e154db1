#!/bin/bash
# tools/run started from another directory: the logger runs there, so a data file named without
# a path is written where the caller stands and not in the repository, the dialogue alone is on
# stdout, and stderr names the program started and why; --check goes to veltor's set-up check.
# Uses the tree under test (VELTOR_BUILD_DIR), which tools/run only brings up to date.
# Usage: tools_run.sh BUILD_DIR SOURCE_DIR
set -u
build=$(cd "$1" && pwd)
# SOURCE_DIR is the tests folder under CTest, the repository root when run by hand.
source=$(cd "$2" && pwd)
[ -x "$source/tools/run" ] || source=$(cd "$2/.." && pwd)
for program in veltor veltor-sim; do
  [ -x "$build/$program" ] || { echo "skip: $build/$program is not built"; exit 77; }
done
if ls /dev/parport* >/dev/null 2>&1; then
  echo "skip: this machine has a parallel port; tools/run would start the logger on it"; exit 77
fi
work=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail=0
mkdir "$work/here"
export SDL_VIDEODRIVER=dummy

# LPT1, one set a second, one channel, data to run-here.dat; F1 once a record is there.
mkfifo "$work/input"
(cd "$work/here" && VELTOR_BUILD_DIR=$build exec "$source/tools/run" --channel 1=dc:25) \
  <"$work/input" >"$work/out" 2>"$work/err" &
pid=$!
exec 3>"$work/input"
printf '1\n1\n1\nY\nrun-here.dat\nY\n' >&3
for _ in $(seq 300); do
  [ -s "$work/here/run-here.dat" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
printf '\033OP' >&3
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && { echo "FAIL: F1 did not end the run"; kill "$pid"; fail=1; }
wait "$pid"
status=$?
pid=
exec 3>&-

[ $status -eq 0 ] || { echo "FAIL: exit status $status, expected 0"; fail=1; }
head -c 8 "$work/here/run-here.dat" 2>/dev/null | grep -q '^00:00:00' ||
  { echo "FAIL: no record in run-here.dat in the caller's directory:"; ls -la "$work/here"; fail=1; }
for elsewhere in "$source" "$source/tools" "$build"; do
  [ -e "$elsewhere/run-here.dat" ] && { echo "FAIL: the data file was written in $elsewhere"; fail=1; }
done
[ "$(head -n1 "$work/out")" = "WELCOME TO THE VELTOR DATA LOGGER" ] ||
  { echo "FAIL: stdout does not begin with the dialogue:"; head -n3 "$work/out"; fail=1; }
grep -qx 'tools/run: no parallel port device found: starting the simulated board (veltor-sim)' "$work/err" ||
  { echo "FAIL: stderr does not name the program started and why:"; cat "$work/err"; fail=1; }
grep -q '^veltor-sim: simulated board, no port: 1=dc:25 ' "$work/err" ||
  { echo "FAIL: the arguments did not reach veltor-sim:"; cat "$work/err"; fail=1; }

# --check goes to veltor's set-up check, which needs no window: its verdict lines on stdout.
(cd "$work/here" && VELTOR_BUILD_DIR=$build "$source/tools/run" --check 2) </dev/null >"$work/out" 2>"$work/err"
status=$?
grep -qx 'tools/run: --check given: checking the set-up for the board (veltor --check 2)' "$work/err" &&
  head -n1 "$work/out" | grep -q '^veltor: the set-up for LPT2' && [ $status -ne 0 ] ||
  { echo "FAIL: tools/run --check 2 (status $status) did not run veltor's check:"; cat "$work/out" "$work/err"; fail=1; }

[ $fail -eq 0 ] && echo "tools/run: ok"
exit $fail
