#!/bin/bash
# The figures of veltor-data on a year of records (one set a second, four channels, about
# 1.4 GB), generated into a temporary directory and removed at the end: stats, plot and csv on
# one core (taskset -c 0), their time and peak memory from /usr/bin/time -v, and the parse rate
# of the record reader alone.
# Usage: bench/data-figures.sh [BUILD_DIR]   (default build-bench, RelWithDebInfo)
#   TMPDIR  where the year-long file goes (1.4 GB, and as much again for the CSV)
set -u
cd "$(dirname "$0")/.."
build=${1:-build-bench}
data=$build/veltor-data
for program in "$data" "$build/bench/veltor_make_data_file" "$build/bench/veltor_data_bench"; do
  [ -x "$program" ] || { echo "build first: cmake -S . -B $build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo && cmake --build $build"; exit 2; }
done
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (package time)"; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "== machine"
echo "$(uname -srm); $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'); $(nproc) cores; load $(cut -d' ' -f1-3 /proc/loadavg)"

echo "== a year of records: $build/bench/veltor_make_data_file"
"$build/bench/veltor_make_data_file" "$work/year.dat" || exit 1
bytes=$(stat -c %s "$work/year.dat")
echo "$(wc -l <"$work/year.dat") records, $bytes bytes"
cat "$work/year.dat" >/dev/null  # in the page cache, as a file just written is

# measure NAME COMMAND...: one core; wall and CPU time, peak RSS.
measure() {
  local name=$1
  shift
  taskset -c 0 /usr/bin/time -v "$@" >/dev/null 2>"$work/time" || { echo "FAIL: $name"; cat "$work/time"; return 1; }
  local wall user sys rss
  wall=$(sed -nE 's/.*Elapsed \(wall clock\) time.*: (.*)/\1/p' "$work/time")
  user=$(sed -nE 's/.*User time \(seconds\): (.*)/\1/p' "$work/time")
  sys=$(sed -nE 's/.*System time \(seconds\): (.*)/\1/p' "$work/time")
  rss=$(sed -nE 's/.*Maximum resident set size \(kbytes\): (.*)/\1/p' "$work/time")
  awk -v n="$name" -v w="$wall" -v u="$user" -v s="$sys" -v r="$rss" -v b="$bytes" 'BEGIN {
    printf "%-6s wall %s, user %.2f s, system %.2f s, peak RSS %.1f MiB, %.0f MB/s of data file\n", n, w, u, s, r / 1024, b / 1e6 / (u + s) }'
}
echo "== veltor-data on one core"
measure stats "$data" stats "$work/year.dat"
measure plot "$data" plot "$work/year.dat" -o "$work/year.png"
measure csv "$data" csv "$work/year.dat" -o "$work/year.csv"
rm -f "$work/year.csv"

echo "== the record reader alone: $build/bench/veltor_data_bench (one core)"
taskset -c 0 "$build/bench/veltor_data_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true 2>/dev/null |
  grep -E "_median"
