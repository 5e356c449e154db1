#!/bin/bash
# Ten minutes of veltor-sim in real time, interval 1 s, four channels, logging, a window under
# Xvfb: every set in the file once, the set pulses a second apart in the trace (none missed,
# none doubled), and the CPU share within 0.5 % of a core. Run for the figures, not in the tests.
# Usage: bench/realtime-soak.sh [BUILD_DIR] [SECONDS]   (defaults build-bench, 600)
set -u
cd "$(dirname "$0")/.."
build=${1:-build-bench}
seconds=${2:-600}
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

. "$(dirname "$0")/../tools/xvfb.bash"
start_xvfb "$work"
unset SDL_VIDEODRIVER

cpu_ns() {
  local total=0 t
  for t in /proc/"$1"/task/*/schedstat; do read -r run _ <"$t" 2>/dev/null && total=$((total + run)); done
  echo "$total"
}

mkfifo "$work/input"
"$sim" --conversion-ms 0 --trace "$work/trace.vcd" <"$work/input" >"$work/out" 2>"$work/err" &
sim_pid=$!
exec 3>"$work/input"
printf '1\n1\n4\nY\n%s\nY\n' "$work/data.dat" >&3
sleep 2
c0=$(cpu_ns "$sim_pid"); t0=$(date +%s%N)
sleep "$seconds"
c1=$(cpu_ns "$sim_pid"); t1=$(date +%s%N)
hwm=$(awk '/VmHWM/ {print $2}' /proc/"$sim_pid"/status)
printf '\033OP' >&3
wait "$sim_pid"
status=$?
sim_pid=

fail=0
echo "machine: $(uname -srm); $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'); load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "command: bench/realtime-soak.sh $build $seconds"
[ $status -eq 0 ] || { echo "FAIL: exit status $status"; cat "$work/err"; fail=1; }
awk -v c=$((c1 - c0)) -v t=$((t1 - t0)) -v h="$hwm" \
  'BEGIN { s = 100 * c / t; printf "CPU %.3f %% of one core over %.0f s, peak RSS %.1f MiB\n", s, t / 1e9, h / 1024; exit !(s <= 0.5) }' ||
  { echo "FAIL: CPU above 0.5 % of a core"; fail=1; }
# Records: elapsed times 0, 1, 2, ... each once, every one whole.
tr -d '\r' <"$work/data.dat" | awk '
  { split($1, t, ":"); e = t[1] * 3600 + t[2] * 60 + t[3]
    if (NF != 5 || e != NR - 1) { bad++; if (!first) first = NR ": " $0 } }
  END { printf "records: %d, out of order or not whole: %d %s\n", NR, bad, first; exit bad != 0 }' || fail=1
records=$(wc -l <"$work/data.dat")
expected=$(( (t1 - t0) / 1000000000 + 2 ))
[ "$records" -ge $((expected - 2)) ] && [ "$records" -le $((expected + 2)) ] ||
  { echo "FAIL: $records records in about $expected s"; fail=1; }
# Set pulses: the strobe's rising edges, in microseconds of the board's clock.
awk '/^#/ { now = substr($0, 2) } /^1d$/ { if (last) { d = now - last; n++; if (d < min || !min) min = d; if (d > max) max = d
       if (d < 500000) doubled++; if (d > 1500000) missed++ } last = now }
     END { printf "set pulses: %d gaps, shortest %.3f s, longest %.3f s, doubled %d, missed %d\n", n, min / 1e6, max / 1e6, doubled, missed
           exit (doubled + missed) != 0 }' "$work/trace.vcd" || fail=1
[ $fail -eq 0 ] && echo "realtime soak: ok"
exit $fail
