#!/bin/bash
# veltor-sim in real time, interval 1 s, four channels, logging and a trace, a window under Xvfb:
# every set in the file once, each set's start against the instant the logger's rounded clock
# reached its due time (from the strobe pulses of the trace, whose zero is on the wall clock), the
# wake-ups of every thread and the CPU share while it waits, and beside it how late a plain sleeper
# wakes on the machine at the same time. Run for the figures, not in the tests.
# Usage: bench/realtime-soak.sh [BUILD_DIR] [SECONDS]   (defaults build-bench, 600)
#   CONVERSION_MS=0   the simulated board's conversion time
set -u
cd "$(dirname "$0")/.."
build=${1:-build-bench}
seconds=${2:-600}
conversion_ms=${CONVERSION_MS:-0}
sim=$build/veltor-sim
[ -x "$sim" ] || { echo "build $sim first"; exit 2; }
command -v Xvfb >/dev/null || { echo "Xvfb is missing"; exit 2; }
work=$(mktemp -d)
xvfb_pid=
sim_pid=
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

. tools/xvfb.bash
. bench/measure.bash
start_xvfb "$work"
unset SDL_VIDEODRIVER

mkfifo "$work/input"
"$sim" --conversion-ms "$conversion_ms" --trace "$work/trace.vcd" <"$work/input" >"$work/out" 2>"$work/err" &
sim_pid=$!
exec 3>"$work/input"
printf '1\n1\n4\nY\n%s\nY\n' "$work/data.dat" >&3
sleep 3  # past the window's start
python3 bench/sleeper.py "$seconds" >"$work/sleeper" &
sleeper_pid=$!
c0=$(cpu_ns "$sim_pid"); switches "$sim_pid" >"$work/s0"; t0=$(date +%s%N)
sleep "$seconds"
c1=$(cpu_ns "$sim_pid"); switches "$sim_pid" >"$work/s1"; t1=$(date +%s%N)
hwm=$(awk '/VmHWM/ {print $2}' /proc/"$sim_pid"/status)
printf '\033OP' >&3
wait "$sim_pid"
status=$?
sim_pid=

fail=0
echo "machine: $(uname -srm); $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'); load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "command: CONVERSION_MS=$conversion_ms bench/realtime-soak.sh $build $seconds"
[ $status -eq 0 ] || { echo "FAIL: exit status $status"; cat "$work/err"; fail=1; }
awk -v c=$((c1 - c0)) -v t=$((t1 - t0)) -v h="$hwm" \
  'BEGIN { s = 100 * c / t; printf "CPU %.3f %% of one core over %.0f s, peak RSS %.1f MiB\n", s, t / 1e9, h / 1024 }'
wakeups_between "$work/s0" "$work/s1" $((t1 - t0))
# Records: elapsed times 0, 1, 2, ... each once, every one whole.
tr -d '\r' <"$work/data.dat" | awk '
  { split($1, t, ":"); e = t[1] * 3600 + t[2] * 60 + t[3]
    if (NF != 5 || e != NR - 1) { bad++; if (!first) first = NR ": " $0 } }
  END { printf "records: %d, out of order or not whole: %d %s\n", NR, bad, first; exit bad != 0 }' || fail=1
set_starts "$work/trace.vcd" "$(utc_offset_s)" || { echo "FAIL: a set missed, doubled or taken early"; fail=1; }
wait "$sleeper_pid"
cat "$work/sleeper"
sets=$(grep -c '^1d$' "$work/trace.vcd")
echo "trace: $sets sets, $(( $(stat -c %s "$work/trace.vcd") / sets )) bytes a set"
[ $fail -eq 0 ] && echo "realtime soak: ok"
exit $fail
