#!/bin/bash
# Every figure of bench/README.md but the ten-minute run: the benchmarks, then veltor-sim measured
# from outside while it waits between sets (CPU share, wake-ups, F1 to exit, peak memory), with the
# dummy video driver and with a real window under Xvfb, and the time axis of a flat-out trace.
# Usage: bench/run-figures.sh [BUILD_DIR]   (default build-bench, RelWithDebInfo)
#   WAIT_SECONDS=20  how long the CPU share is measured over
#   F1_RUNS=21       how many runs the F1 latency median is taken over
set -u
cd "$(dirname "$0")/.."
build=${1:-build-bench}
sim=$build/veltor-sim
wait_seconds=${WAIT_SECONDS:-20}
f1_runs=${F1_RUNS:-21}
[ -x "$sim" ] && [ -x "$build/bench/veltor_bench" ] || {
  echo "build first: cmake -S . -B $build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo && cmake --build $build"; exit 2; }
work=$(mktemp -d)
xvfb_pid=
sim_pid=
broker_pid=
cleanup() {
  [ -n "$broker_pid" ] && kill "$broker_pid" 2>/dev/null
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

echo "== machine"
echo "$(uname -srm); $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'); $(nproc) cores; load $(cut -d' ' -f1-3 /proc/loadavg)"

# A broker for the exports' figures, on a free port of 127.0.0.1 (Debian package mosquitto).
broker_url=
if command -v mosquitto >/dev/null; then
  broker_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  printf 'listener %s 127.0.0.1\nallow_anonymous true\nuser %s\n' "$broker_port" "$(id -un)" >"$work/broker.conf"
  mosquitto -c "$work/broker.conf" >"$work/broker.log" 2>&1 &
  broker_pid=$!
  broker_url=mqtt://127.0.0.1:$broker_port
  sleep 0.5
  export VELTOR_BENCH_MQTT=$broker_url
else
  echo "== no mosquitto: the exports' figures go to a broker that is not there"
fi

echo "== benchmarks: $build/bench/veltor_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true"
"$build/bench/veltor_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true 2>/dev/null | grep -E "_(median|mean)|Benchmark"
echo "== one refused ppdev ioctl: $build/bench/veltor_ioctl_bench"
"$build/bench/veltor_ioctl_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true 2>/dev/null | grep -E "_median"

. "$(dirname "$0")/measure.bash"

# Starts veltor-sim on a fifo: LPT1, interval 1 s, 4 channels, no file, start; conversions take
# no time, so almost all of each second is the wait.
start_sim() {
  rm -f "$work/input"
  mkfifo "$work/input"
  "$sim" --conversion-ms 0 "${sim_options[@]}" <"$work/input" >"$work/out" 2>"$work/err" &
  sim_pid=$!
  exec 3>"$work/input"
  printf '1\n1\n4\nN\nY\n' >&3
}
sim_options=()
stop_sim() {
  printf '\033OP' >&3
  wait "$sim_pid"
  local status=$?
  exec 3>&-
  sim_pid=
  return $status
}

# CPU share, wake-ups and peak RSS over the wait, in the display set up by the caller.
measure_wait() {
  start_sim
  sleep 3  # past the window's start and the first sets
  local c0 t0 c1 t1
  c0=$(cpu_ns "$sim_pid"); switches "$sim_pid" >"$work/s0"; t0=$(date +%s%N)
  sleep "$wait_seconds"
  c1=$(cpu_ns "$sim_pid"); switches "$sim_pid" >"$work/s1"; t1=$(date +%s%N)
  printf '  %s: ' "$1"; wakeups_between "$work/s0" "$work/s1" $((t1 - t0))
  local hwm
  hwm=$(awk '/VmHWM/ {print $2}' /proc/"$sim_pid"/status)
  stop_sim || echo "  (exit status $?)"
  awk -v c=$((c1 - c0)) -v t=$((t1 - t0)) -v h="$hwm" -v m="$1" \
    'BEGIN { printf "  %s: CPU %.3f %% of one core over %.1f s (%.1f ms), peak RSS %.1f MiB\n", m, 100 * c / t, t / 1e9, c / 1e6, h / 1024 }'
}

# F1 to exit, timed from the write of ESC O P to the end of the process, at random points of
# the wait.
measure_f1() {
  local times=() i t0 t1
  for i in $(seq "$f1_runs"); do
    start_sim
    sleep "1.$((RANDOM % 1000))"
    t0=$(date +%s%N)
    stop_sim || echo "  (exit status $?)"
    t1=$(date +%s%N)
    times+=($(((t1 - t0) / 1000)))
  done
  printf '%s\n' "${times[@]}" | sort -n | awk -v m="$1" '{ v[NR] = $1 } END {
    printf "  %s: F1 to exit over %d runs: median %.1f ms, min %.1f ms, max %.1f ms\n", m, NR, v[int((NR + 1) / 2)] / 1000, v[1] / 1000, v[NR] / 1000 }'
}

echo "== veltor-sim --conversion-ms 0, answers 1 1 4 N Y, SDL_VIDEODRIVER=dummy"
SDL_VIDEODRIVER=dummy measure_wait "dummy driver"
SDL_VIDEODRIVER=dummy measure_f1 "dummy driver"

# The same wait with both exports on: the metrics file in the scratch folder, every set to the broker.
if [ -n "$broker_url" ]; then
  echo "== the same with --metrics FILE and --mqtt $broker_url"
  sim_options=(--metrics "$work/veltor.prom" --mqtt "$broker_url" --name figures)
  SDL_VIDEODRIVER=dummy measure_wait "dummy driver, both exports"
  sim_options=()
fi

# A flat-out run (interval -1: no wait at all) of about a second with a trace: where the trace ends
# against the time from its zero (the board switched on, its $date) to the end of the process.
measure_trace_time() {
  rm -f "$work/input" "$work/flat.vcd"
  mkfifo "$work/input"
  "$sim" --conversion-ms 0 --trace "$work/flat.vcd" <"$work/input" >"$work/out" 2>"$work/err" &
  sim_pid=$!
  exec 3>"$work/input"
  printf '1\n-1\n4\nN\nY\n' >&3
  sleep 1
  printf '\033OP' >&3
  wait "$sim_pid"
  local ended zero
  ended=$(date +%s%N)
  exec 3>&-
  sim_pid=
  zero=$(sed -n 's/^\$date \(.*\) \$end$/\1/p' "$work/flat.vcd" | head -1)
  zero=$(date -u -d "$zero" +%s%N)
  local last sets
  last=$(grep '^#' "$work/flat.vcd" | tail -1 | cut -c2-)
  sets=$(grep -c '^1d$' "$work/flat.vcd")
  awk -v real=$((ended - zero)) -v end="$last" -v sets="$sets" -v m="$1" 'BEGIN {
    printf "  %s: %d sets; trace ends at %.4f s, the process ended %.4f s after the trace zero: %+.2f %%\n",
           m, sets, end / 1e9, real / 1e9, 100 * (end - real) / real }'
  rm -f "$work/flat.vcd"
}
echo "== a flat-out trace: veltor-sim --conversion-ms 0 --trace, answers 1 -1 4 N Y, F1 after 1 s"
SDL_VIDEODRIVER=dummy measure_trace_time "dummy driver"

if command -v Xvfb >/dev/null; then
  echo "== the same with a window under Xvfb (1280x1024x24)"
  . "$(dirname "$0")/../tools/xvfb.bash"
  start_xvfb "$work"
  (unset SDL_VIDEODRIVER; measure_wait "Xvfb window")
  (unset SDL_VIDEODRIVER; measure_f1 "Xvfb window")
else
  echo "== no Xvfb: the window figures are left out"
fi
