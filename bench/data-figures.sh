#!/bin/bash
# The figures of veltor-data on a year of records (four channels of veltor-sim's default
# signals), one set a second (31.5 million records, about 1.4 GB) and one every five seconds
# (6.3 million, about 280 MB), generated into a temporary directory and removed at the end. For
# each file: `wc -l` as the yardstick, then stats, csv to /dev/null and plot to PNG, on one core
# (taskset -c 0) and on every core; wall time, MB/s of data file, the ratio to `wc -l` on the same
# file in the same run, and the peak memory from /usr/bin/time -v; then the parse rate of the
# record reader alone.
# Usage: bench/data-figures.sh [BUILD_DIR]   (default build-bench, RelWithDebInfo)
#   TMPDIR  where the files go (1.7 GB)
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
cores=$(nproc)

echo "== machine"
echo "$(uname -srm); $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'); $cores cores; load $(cut -d' ' -f1-3 /proc/loadavg)"

# measure NAME CORES COMMAND...: the best wall time of three runs, pinned to core 0 for CORES 1;
# prints the time, the MB/s of the file and the ratio to `wc -l` ($yardstick), with the peak RSS.
measure() {
  local name=$1 on=$2 best="" rss=0
  shift 2
  local pin=()
  [ "$on" = 1 ] && pin=(taskset -c 0)
  for _ in 1 2 3; do
    local begun ended took
    begun=$(date +%s%N)
    "${pin[@]}" /usr/bin/time -v "$@" >/dev/null 2>"$work/time" || { echo "FAIL: $name"; tail -n 30 "$work/time"; return 1; }
    ended=$(date +%s%N)
    took=$(((ended - begun) / 1000))
    [ -z "$best" ] || [ "$took" -lt "$best" ] && best=$took
    rss=$(sed -nE 's/.*Maximum resident set size \(kbytes\): (.*)/\1/p' "$work/time")
  done
  awk -v n="$name" -v c="$on" -v t="$best" -v y="${yardstick:-$best}" -v r="$rss" -v b="$bytes" 'BEGIN {
    printf "%-6s %2d core(s)  %7.3f s  %6.0f MB/s  %5.2f x wc -l  peak RSS %.1f MiB\n", n, c, t / 1e6, b / t, t / y, r / 1024 }'
  last=$best
}

for interval in 1 5; do
  file=$work/year-$interval.dat
  "$build/bench/veltor_make_data_file" "$file" $((365 * 86400)) "$interval" || exit 1
  bytes=$(stat -c %s "$file")
  echo "== a year of records, one every $interval s: $(wc -l <"$file") records, $bytes bytes"
  cat "$file" >/dev/null  # in the page cache, as a file just written is
  for on in 1 "$cores"; do
    unset yardstick
    measure "wc -l" "$on" wc -l "$file"
    yardstick=$last
    if [ "$on" = 1 ]; then jobs=(--jobs 1); else jobs=(); fi
    measure stats "$on" "$data" stats "${jobs[@]}" "$file"
    measure csv "$on" "$data" csv "${jobs[@]}" "$file" -o /dev/null
    measure plot "$on" "$data" plot "${jobs[@]}" "$file" -o "$work/year.png"
  done
  rm -f "$file"
done

echo "== the record reader alone: $build/bench/veltor_data_bench (one core)"
taskset -c 0 "$build/bench/veltor_data_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true 2>/dev/null |
  grep -E "_median"
