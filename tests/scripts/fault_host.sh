#!/bin/bash
# The real host's faults: SIGTERM, SIGHUP and a closed window in the middle of a set end the run
# cleanly (file closed with whole records, port lines at 0, status 0); SIGKILL mid-run leaves
# every complete record in the file; a stuck board ends with status 3; veltor without a port
# device says so, with status 2.
# Usage: fault_host.sh BUILD_DIR SOURCE_DIR
set -u
. "$(dirname "$0")/sim.bash" "$1"
# A failure shows what the logger said on stderr.
bad() { echo "FAIL: $*"; [ -s "$work/err" ] && cat "$work/err"; fail=1; }

# Every line a whole record (elapsed time, four readings, CR LF); with `order`, elapsed 0, 1, 2, ...
# With `cut`, the last line may be the record a clean end cut short: what was written of it.
check_records() {  # name file order|any cut|whole
  tr -d '\r' <"$2" | awk -v order="$3" -v cut="$4" '
    { line[NR] = $0; split($1, t, ":"); e = t[1] * 3600 + t[2] * 60 + t[3]
      whole[NR] = NF == 5 && $1 ~ /^[-0-9]+:[0-9][0-9]:[0-9][0-9]$/ && (order != "order" || e == NR - 1) }
    END { for (i = 1; i <= NR; i++) if (!whole[i] && !(i == NR && cut == "cut")) exit 1 }' ||
    { bad "$1: a record is not whole or out of order"; cat -A "$2" | tail -3; }
  if [ "$4" = whole ] && [ -s "$2" ] && [ "$(tail -c 2 "$2" | od -An -c | tr -d ' ')" != '\r\n' ]; then
    bad "$1: the file does not end with a whole record"
  fi
}

# Starts a logging run, four channels, interval 1; conversions of 200 ms make a set last about
# two seconds, so a signal sent a while after the start lands inside one.
start_run() {  # conversion-ms interval
  rm -f "$work/input" "$work/data.dat" "$work/trace.vcd"
  mkfifo "$work/input"
  "$sim" --conversion-ms "$1" --trace "$work/trace.vcd" <"$work/input" >"$work/out" 2>"$work/err" &
  pid=$!
  exec 3>"$work/input"
  printf '1\n%s\n4\nY\n%s\nY\n' "$2" "$work/data.dat" >&3
}
wait_run() { end_run "$1: the run did not end"; }
# The port lines at the end of the run's trace.
last_lines() { trace_lines "$work/trace.vcd"; }

for signal in TERM HUP; do
  start_run 200 1
  sleep 3.3
  # Mid-set: the board is converting or being read.
  kill -"$signal" "$pid"
  wait_run "SIG$signal"
  [ $status -eq 0 ] || bad "SIG$signal mid-set: exit status $status, expected 0"
  check_records "SIG$signal" "$work/data.dat" order cut
  [ "$(last_lines)" = 000000 ] || bad "SIG$signal: the port lines end at $(last_lines), not all 0"
done

# A closed window mid-set (the window manager's delete request), under Xvfb where it is there.
if command -v Xvfb >/dev/null && command -v xdotool >/dev/null && command -v python3 >/dev/null; then
  . "$(dirname "$0")/../../tools/xvfb.bash"
  start_xvfb "$work"
  (
    unset SDL_VIDEODRIVER
    start_run 200 1
    wait_window '^VELTOR data logger \(simulated board\)$' ||
      { bad "closed window: no window appeared"; kill -9 "$pid"; exit 1; }
    sleep 2.3
    python3 "$(dirname "$0")/close_window.py" "$window" || bad "closed window: could not send the delete request"
    wait_run "closed window"
    [ $status -eq 0 ] || bad "closed window mid-set: exit status $status, expected 0"
    check_records "closed window" "$work/data.dat" order cut
    [ "$(last_lines)" = 000000 ] || bad "closed window: the port lines end at $(last_lines), not all 0"
    exit $fail
  ) || fail=1
  kill "$xvfb_pid" 2>/dev/null
  xvfb_pid=
  unset DISPLAY
else
  echo "note: no Xvfb, xdotool or python3; the closed window is left out"
fi

# SIGKILL: nothing is closed, yet every record handed over is in the file.
start_run 0 -1
sleep 1.5
kill -KILL "$pid"
wait "$pid" 2>/dev/null
pid=
exec 3>&-
records=$(tr -d '\r' <"$work/data.dat" | awk 'NF == 5' | wc -l)
[ "$records" -gt 100 ] || bad "SIGKILL: only $records records after 1.5 s at a negative interval"
# A record goes to the system in one write, so even a kill leaves no cut line.
check_records "SIGKILL" "$work/data.dat" any whole

# A board that never finishes a conversion: the not-responding end, told again on the terminal
# once the window is gone, with status 3.
printf '1\n1\n4\nN\nY\n' | timeout 30 "$sim" --stuck >"$work/out" 2>"$work/err"
status=$?
[ $status -eq 3 ] || bad "--stuck: exit status $status, expected 3"
grep -q "BOARD NOT RESPONDING. CHECK CABLE AND POWER" "$work/out" || bad "--stuck: no report on the terminal"

# veltor with no port device: a clear message and status 2.
veltor=$build/veltor
# Only where the kernel lists no parallel port, so nothing real is driven.
if [ -x "$veltor" ] && ! ls /dev/parport* >/dev/null 2>&1 && ! grep -qs parport /proc/ioports; then
  printf '1\n1\n1\nN\nY\n' | timeout 20 "$veltor" >"$work/out" 2>"$work/err"
  status=$?
  [ $status -eq 2 ] || bad "veltor without a port: exit status $status, expected 2"
  grep -q "parport" "$work/err" || bad "veltor without a port: stderr does not name the device"
else
  echo "note: this machine has a parallel port; the no-device case is left to veltor_preload"
fi

[ $fail -eq 0 ] && echo "host faults: ok"
exit $fail
