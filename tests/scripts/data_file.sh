#!/usr/bin/env bash
# The data file end to end with veltor-sim: steady signals on four channels and a zero offset,
# the run ended by F1 in the wait, by F1 in the middle of a set, after F2, and on a full device.
set -u
build=$1
sim=$build/veltor-sim
[ -x "$sim" ] || exit 77
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export SDL_VIDEODRIVER=dummy
signals=(--channel 1=dc:12.5 --channel 2=dc:-0.125 --channel 3=dc:1000 --channel 4=dc:-300 --zero 100)
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
# One record of these signals at elapsed time $1, CR LF included.
record() { printf '%s  +12.50   -0.13 %%+1000.00 -300.00\r\n' "$1"; }
# Runs the logger on file $1 with interval $2; the rest of the input comes from the function $3.
run() {
  local file=$1 interval=$2 then=$3
  shift 3
  { printf '1\n%s\n4\nY\n%s\nY\n' "$interval" "$file"; $then; } | "$sim" "${signals[@]}" "$@" >"$work/out" 2>"$work/err"
}
same() {  # file, what, elapsed times of the records expected
  local file=$1 what=$2
  shift 2
  local t
  for t in "$@"; do record "$t"; done >"$work/expected"
  if ! cmp -s "$file" "$work/expected"; then
    fail "$what: the file differs"
    od -c "$file" | head -8
  fi
}

# F1 in the wait: with interval 5 the sets come at once, 4 to 5 s later, and 9 to 10 s after the
# first; F1 at 7 s falls between the second and third even when the program starts 2 s late.
f1InWait() { sleep 7; printf '\033OP'; }
run "$work/wait.dat" 5 f1InWait --conversion-ms 0
[ $? -eq 0 ] || fail "F1 in the wait: exit status"
same "$work/wait.dat" "F1 in the wait" 00:00:00 00:00:05

# F1 in the middle of a set: ten conversions of 0.5 s make a set last 5 s, longer than the
# interval, so sets follow one another at once and F1 at 7.5 s falls inside the second one.
f1MidSet() { sleep 7.5; printf '\033OP'; }
run "$work/mid.dat" 1 f1MidSet --conversion-ms 500
[ $? -eq 0 ] || fail "F1 mid-set: exit status"
# The file is the first record whole, then a piece-aligned start of the second without its end.
python3 - "$work/mid.dat" <<'PY' || fail "F1 mid-set: the records are not as expected"
import sys
data = open(sys.argv[1], "rb").read()
pieces = [b"  +12.50", b"   -0.13", b" %+1000.00", b" -300.00"]
first = b"00:00:00" + b"".join(pieces) + b"\r\n"
second = b"00:00:01" + b"".join(pieces)
cuts = [b"00:00:01" + b"".join(pieces[:n]) for n in range(len(pieces) + 1)]
ok = data.startswith(first) and data[len(first):] in cuts
if not ok:
    print("file:", data)
sys.exit(0 if ok else 1)
PY

# F2 after the second set: the file is emptied and holds the restarted chart's sets only.
f2ThenF1() { sleep 7; printf '\033OQ'; sleep 1.5; printf '\033OP'; }
run "$work/restart.dat" 5 f2ThenF1 --conversion-ms 0
[ $? -eq 0 ] || fail "F2: exit status"
same "$work/restart.dat" "F2" 00:00:00

# A full device: the disk report, repeated on the terminal once the chart is gone, and status 1.
if [ -w /dev/full ]; then
  f1Late() { sleep 3; printf '\033OP'; }
  run /dev/full 1 f1Late --conversion-ms 0
  status=$?
  [ $status -eq 1 ] || fail "full device: exit status $status"
  grep -q "ERROR ASSOSIATED WITH:" "$work/out" || fail "full device: no disk report"
  grep -q " PROGRAM ABORTED. FIND PROBLEM AND RESTART" "$work/out" || fail "full device: report incomplete"
fi

[ $failures -eq 0 ] && echo "data file: all cases passed"
exit $((failures > 0))
