#!/usr/bin/env bash
# The connection to the X server broken while veltor-sim logs under Xvfb, on a pseudo-terminal:
# the server killed, and the window killed with `xdotool windowkill` (as xkill or a window
# manager's force-quit do). The run ends through its own end all the same: the data file closed
# with whole records, the port lines at 0 (the trace's last values), the terminal mode given
# back, "veltor: the display connection was lost" and status 2.
# Usage: display_lost.sh BUILD_DIR SOURCE_DIR
set -u
. "$(dirname "$0")/faults.bash" "$1"
for tool in Xvfb xdotool; do
  command -v $tool >/dev/null || { echo "skip: $tool is missing"; exit 77; }
done
unset SDL_VIDEODRIVER
. "$(dirname "$0")/../../tools/xvfb.bash"

for how in server windowkill; do
  mkdir -p "$work/x-$how"
  start_xvfb "$work/x-$how"
  start_pty "$how" "$sim" --trace "$work/$how.vcd"
  wait_text "$how" "LPT2" || bad "$how: no first question"
  keys "$how" "1\r1\r4\rY\r$work/$how.dat\rY\r"
  wait_window '^VELTOR' || bad "$how: no window appeared"
  wait_file "$work/$how.dat" || bad "$how: no records"
  sleep 1.5
  case $how in
    server) kill "$xvfb_pid"; wait "$xvfb_pid" 2>/dev/null; xvfb_pid= ;;
    windowkill) xdotool windowkill "$window" || bad "windowkill: xdotool failed" ;;
  esac
  end_pty "$how"
  [ "$status" = 2 ] || bad "$how: exit status $status, expected 2"
  grep -qaF "veltor: the display connection was lost" "$work/$how/transcript" || bad "$how: no report of the lost display"
  grep -qaF "X connection to" "$work/$how/transcript" && bad "$how: Xlib's own report ended the program"
  check_records "$how" "$work/$how.dat" 4 cut
  [ "$(trace_lines "$work/$how.vcd")" = 000000 ] || bad "$how: the port lines end at $(trace_lines "$work/$how.vcd")"
  tail -1 "$work/$how.vcd" | grep -q '^#[0-9]*$' || bad "$how: the trace was not ended"
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  xvfb_pid=
done

[ $fail -eq 0 ] && echo "lost display: ok"
exit $fail
