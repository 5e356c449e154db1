#!/bin/bash
# Wake-ups of a logger run as a service, measured from outside: veltor-sim --no-window at
# interval 1, 4 channels, --conversion-ms 0, without a service manager, then with NOTIFY_SOCKET
# (a socket this script reads) and a watchdog of 30 s, 2 s and 1 s; and at interval 60 with and
# without a watchdog of 1 s. Goals: at most 1.2 a second at interval 1 without a watchdog; with
# one, no more than two a watchdog period above that.
# Usage: bench/service-figures.sh [BUILD_DIR]   (default build-bench, RelWithDebInfo)
#   WAIT_SECONDS=20  how long each case is measured over
set -u
cd "$(dirname "$0")/.."
build=${1:-build-bench}
sim=$build/veltor-sim
wait_seconds=${WAIT_SECONDS:-20}
[ -x "$sim" ] || { echo "build first: cmake -S . -B $build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo && cmake --build $build"; exit 2; }
work=$(mktemp -d)
sim_pid=
listener_pid=
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null
  [ -n "$listener_pid" ] && kill "$listener_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
. "$(dirname "$0")/measure.bash"

echo "== machine"
echo "$(uname -srm); $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'); $(nproc) cores; load $(cut -d' ' -f1-3 /proc/loadavg)"

# The service manager's end of the protocol: counts what arrives.
python3 -c '
import socket, sys
s = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
s.bind(sys.argv[1])
with open(sys.argv[2], "a", buffering=1) as out:
    while True:
        out.write(s.recv(4096).decode().replace("\n", " ") + "\n")
' "$work/notify.sock" "$work/notify.log" &
listener_pid=$!

# measure CASE INTERVAL [VARIABLE=VALUE...]: wake-ups over the wait of a run with that environment.
measure() {
  local name=$1 interval=$2
  shift 2
  rm -f "$work/input"
  : >"$work/notify.log"
  mkfifo "$work/input"
  env -u DISPLAY -u SDL_VIDEODRIVER -u NOTIFY_SOCKET -u WATCHDOG_USEC "$@" \
    "$sim" --no-window --conversion-ms 0 <"$work/input" >/dev/null 2>&1 &
  sim_pid=$!
  exec 3>"$work/input"
  printf '1\n%s\n4\nN\nY\n' "$interval" >&3
  sleep 3  # past the first sets
  local t0 t1
  switches "$sim_pid" >"$work/s0"; t0=$(date +%s%N)
  sleep "$wait_seconds"
  switches "$sim_pid" >"$work/s1"; t1=$(date +%s%N)
  printf '  %s: ' "$name"; wakeups_between "$work/s0" "$work/s1" $((t1 - t0))
  printf '\033OP' >&3
  wait "$sim_pid"
  exec 3>&-
  sim_pid=
  [ -s "$work/notify.log" ] && printf '    messages received: %d (%d WATCHDOG=1, %d STATUS=)\n' "$(wc -l <"$work/notify.log")" \
    "$(grep -c 'WATCHDOG=1' "$work/notify.log")" "$(grep -c 'STATUS=' "$work/notify.log")"
  return 0
}

sock=NOTIFY_SOCKET=$work/notify.sock
echo "== veltor-sim --no-window --conversion-ms 0, answers 1 1 4 N Y, $wait_seconds s each"
measure "interval 1, no service manager" 1
measure "interval 1, NOTIFY_SOCKET, no watchdog" 1 "$sock"
measure "interval 1, NOTIFY_SOCKET, WATCHDOG_USEC 30 s" 1 "$sock" WATCHDOG_USEC=30000000
measure "interval 1, NOTIFY_SOCKET, WATCHDOG_USEC 2 s" 1 "$sock" WATCHDOG_USEC=2000000
measure "interval 1, NOTIFY_SOCKET, WATCHDOG_USEC 1 s" 1 "$sock" WATCHDOG_USEC=1000000
echo "== the same, answers 1 60 4 N Y: one set, then the wait"
measure "interval 60, no service manager" 60
measure "interval 60, NOTIFY_SOCKET, WATCHDOG_USEC 1 s" 60 "$sock" WATCHDOG_USEC=1000000
