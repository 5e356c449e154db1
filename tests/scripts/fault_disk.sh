#!/bin/bash
# The real veltor-sim logging to a disk that fails: a read-only file (a read-only bind mount, so
# that root is refused too) and a small tmpfs that fills up mid-run. Each ends with the disk
# report, status 1, and every complete record intact in the file. Needs a private mount
# namespace (unshare -m); skipped where that is not allowed.
# Usage: fault_disk.sh BUILD_DIR SOURCE_DIR
set -u
build=$1
sim=$(realpath "$build/veltor-sim" 2>/dev/null)
[ -x "$sim" ] || { echo "skip: veltor-sim is not built"; exit 77; }
if [ -z "${VELTOR_INSIDE_NAMESPACE:-}" ]; then
  unshare -m --propagation private true 2>/dev/null || { echo "skip: no private mount namespace here"; exit 77; }
  VELTOR_INSIDE_NAMESPACE=1 exec unshare -m --propagation private bash "$0" "$@"
fi
work=$(mktemp -d)
trap 'umount "$work/ro.dat" "$work/small" 2>/dev/null; rm -rf "$work"' EXIT
export SDL_VIDEODRIVER=dummy
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
fail=0
bad() { echo "FAIL: $*"; fail=1; }

# The dialogue to a logging run at a negative interval, as fast as sets go; ends by itself.
run_to() {  # file
  printf '1\n-1\n4\nY\n%s\nY\n' "$1" | timeout 60 "$sim" --conversion-ms 0 >"$work/out" 2>"$work/err"
  status=$?
}
reported() { grep -q "ERROR ASSOSIATED WITH:" "$work/out" && grep -q " PROGRAM ABORTED. FIND PROBLEM AND RESTART" "$work/out"; }

# Read-only: creating it fails in the dialogue.
touch "$work/ro.dat"
if mount --bind "$work/ro.dat" "$work/ro.dat" && mount -o remount,bind,ro "$work/ro.dat"; then
  run_to "$work/ro.dat"
  [ $status -eq 1 ] || bad "read-only file: exit status $status, expected 1"
  reported || { bad "read-only file: no disk report"; tail -5 "$work/out"; }
else
  echo "note: no read-only bind mount here; the read-only case is left out"
fi

# A 64 KiB tmpfs: some six hundred records fit, then a write fails.
mkdir "$work/small"
if mount -t tmpfs -o size=64k tmpfs "$work/small" 2>/dev/null; then
  run_to "$work/small/data.dat"
  [ $status -eq 1 ] || bad "full tmpfs: exit status $status, expected 1"
  reported || { bad "full tmpfs: no disk report after the chart"; tail -5 "$work/out"; }
  file=$work/small/data.dat
  size=$(stat -c %s "$file")
  [ "$size" -gt 20000 ] || bad "full tmpfs: only $size bytes written before the disk was full"
  [ "$(tail -c 2 "$file" | od -An -c | tr -d ' ')" = '\r\n' ] || bad "full tmpfs: the file ends inside a record"
  tr -d '\r' <"$file" | awk 'NF != 5 || $1 !~ /^[-0-9]+:[0-9][0-9]:[0-9][0-9]$/ { exit 1 }' ||
    bad "full tmpfs: a record in the file is not whole"
else
  echo "note: tmpfs cannot be mounted here; the full-disk case is left to the unit tests"
fi

[ $fail -eq 0 ] && echo "disk faults: ok"
exit $fail
