#!/usr/bin/env bash
# The real veltor executable through its ppdev backend, the kernel's /dev/parport0 played by the
# preload stand-in (tests/preload) with the simulated board behind it: a whole dialogue, a run
# of the chart ended with F1, the mains setting read from the port, and the port's errors.
# Usage: veltor_preload.sh BUILD_DIR SOURCE_DIR
set -u
. "$(dirname "$0")/preload.bash" "$1"

# run NAME START_ANSWER [VAR=VALUE...]: the dialogue of one channel, no logging, then the start
# answer and, after "Y", F1 (ESC O P) a little later on the same pipe.
run() {
  local name=$1 start=$2
  shift 2
  { printf '1\n1\n1\nN\n%s\n' "$start"; [ "$start" = Y ] && sleep 3 && printf '\033OP' && sleep 2; } |
    env LD_PRELOAD="$preload" SDL_VIDEODRIVER=dummy VELTOR_PRELOAD_REPORT="$work/$name.report" "$@" \
      timeout 60 "$exe" >"$work/$name.out" 2>"$work/$name.err"
  status=$?
}

show() {
  echo "--- $1: exit status $status"
  cat "$work/$1.out" "$work/$1.err" "$work/$1.report" 2>/dev/null
}

# The report line `key` of run `name`.
reported() { awk -v k="$2" '$1 == k { print $2 }' "$work/$1.report" 2>/dev/null; }

run chart Y
if ! grep -q "WHERE IS THE VELTOR CONNECTED" "$work/chart.out"; then
  show chart
  echo "FAIL: veltor ended before its first question"
  exit 1
fi
[ "$status" -eq 0 ] || fail "exit status $status, not 0"
grep -qx "BOARD IS SET FOR 50Hz MAINS FREQUENCY REJECTION" "$work/chart.out" || fail "no 50 Hz mains report"
[ "$(reported chart exclusive-before-claim)" = yes ] || fail "the port was not claimed exclusively first"
[ "$(reported chart released)" = yes ] || fail "the port was not released before close"
[ "$(reported chart framing-errors)" = 0 ] || fail "the board saw broken frames"
[ "$(reported chart data-lines)" = 0x00 ] || fail "the lines were not left at 0"
# With the chart: a zero conversion at the start, then sets of 17 frames (two zero conversions,
# one channel selection, two input conversions).
frames=$(reported chart frames)
if grep -qx "? Y" "$work/chart.out"; then
  [ "${frames:-0}" -ge 21 ] || fail "only ${frames:-no} frames reached the board in a run of the chart"
fi
[ "$failures" -eq 0 ] || show chart

# A card off 0x378 (PCI Express): LPT1 is the first port the kernel knows. Board set for 60 Hz.
run card N VELTOR_PRELOAD_BASE=53264 VELTOR_PRELOAD_MAINS=60
[ "$status" -eq 0 ] || fail "card: exit status $status, not 0"
grep -qx "BOARD IS SET FOR 60Hz MAINS FREQUENCY REJECTION" "$work/card.out" || fail "card: no 60 Hz mains report"
[ "$(reported card released)" = yes ] || fail "card: the port was not released"

# No device to be had: the first port access stops the program, saying why and what to do.
for error in EACCES ENOENT EBUSY; do
  run "$error" N VELTOR_PRELOAD_OPEN_ERROR=$error
  [ "$status" -eq 2 ] || fail "$error: exit status $status, not 2"
  case $error in
    EACCES) expected="/dev/parport0: permission denied; add the user to group lp" ;;
    ENOENT) expected="/dev/parport0: no such device; load the module ppdev" ;;
    EBUSY) expected="/dev/parport0: the port is in use" ;;
  esac
  grep -qF "$expected" "$work/$error.err" || { fail "$error: no message '$expected'"; show "$error"; }
  grep -q "ENTER INTERVAL" "$work/$error.out" && fail "$error: the dialogue went on without a port"
done

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "veltor ran its dialogue, the chart and its port errors through ppdev"
