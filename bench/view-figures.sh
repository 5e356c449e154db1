#!/bin/bash
# The figures of veltor-data view on the year-long file (31.5 million 4-channel records, about
# 1.4 GB), generated into a temporary directory and removed at the end: on one core, two and all,
# the first picture at 1920 x 1080 without a kept pyramid and with it, the kept pyramid's size,
# the time of each frame of a zoom from the whole year down to seconds and out again with pans
# on the way (p50, p99, max), and the peak RSS (bench/view_figures.cpp).
# Usage: bench/view-figures.sh [BUILD_DIR]   (default build-bench, RelWithDebInfo)
#   TMPDIR  where the file goes (1.4 GB)
set -u
cd "$(dirname "$0")/.."
build=${1:-build-bench}
for program in "$build/bench/veltor_make_data_file" "$build/bench/veltor_view_figures"; do
  [ -x "$program" ] || { echo "build first: cmake -S . -B $build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo && cmake --build $build"; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cores=$(nproc)
echo "== machine"
echo "$(uname -srm); $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'); $cores cores; load $(cut -d' ' -f1-3 /proc/loadavg)"
"$build/bench/veltor_make_data_file" "$work/year.dat" || exit 1
cat "$work/year.dat" >/dev/null  # in the page cache, as a file just written is
for on in 0 0-1 "0-$((cores - 1))"; do
  echo "== cores $on"
  XDG_CACHE_HOME=$work/cache taskset -c "$on" "$build/bench/veltor_view_figures" "$work/year.dat" || exit 1
done
