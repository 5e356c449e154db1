#!/usr/bin/env bash
# veltor-sim started with descriptor 0, 1 or 2 closed, and with a trace that cannot be written.
# stdin closed: "input ended" and status 2, no wait on a pipe of its own. stdout or stderr closed:
# nothing of the dialogue or of a report lands in the trace, which takes the lowest free
# descriptor. A trace on a full device: said on the terminal while the run goes on, the data file
# whole, status 2 at the end, the terminal mode given back.
# Usage: descriptors_trace.sh BUILD_DIR SOURCE_DIR
set -u
. "$(dirname "$0")/faults.bash" "$1"

timeout 20 "$sim" <&- >"$work/stdin.out" 2>"$work/stdin.err"
status=$?
[ $status -eq 2 ] || bad "stdin closed: exit status $status, expected 2"
grep -qxF "veltor: input ended while the dialogue was waiting for an answer to: WHERE IS THE VELTOR CONNECTED? ENTER 1 FOR LPT1 OR 2 FOR LPT2" "$work/stdin.err" ||
  { bad "stdin closed: no end-of-input report"; cat "$work/stdin.err"; }

# A logging run ended by F1, with stdout or stderr closed; the trace must be a trace only.
for closed in stdout stderr; do
  answers() { printf '1\n1\n2\nY\n%s\nY\n' "$work/$closed.dat"; sleep 2.5; printf '\033OP'; }
  case $closed in
    stdout) answers | timeout 30 "$sim" --trace "$work/$closed.vcd" >&- 2>"$work/$closed.err" ;;
    stderr) answers | timeout 30 "$sim" --trace "$work/$closed.vcd" >"$work/$closed.out" 2>&- ;;
  esac
  status=$?
  [ $status -eq 0 ] || bad "$closed closed: exit status $status, expected 0"
  head -1 "$work/$closed.vcd" | grep -qE '^\$(date|version) ' ||
    bad "$closed closed: the trace does not start with its declarations"
  grep -aqE 'WELCOME|veltor-sim:|veltor:|PRESS Y' "$work/$closed.vcd" && bad "$closed closed: program text in the trace"
  check_records "$closed closed" "$work/$closed.dat" 2 cut
  [ "$(trace_lines "$work/$closed.vcd")" = 000000 ] || bad "$closed closed: the port lines end at $(trace_lines "$work/$closed.vcd")"
done

# A trace on a full device, on a terminal: told while the run goes on; status 2 after F1.
if [ -w /dev/full ]; then
  start_pty full "$sim" --trace /dev/full
  wait_text full "LPT2" || bad "full trace: no first question"
  keys full "1\r1\r4\rY\r$work/full.dat\rY\r"
  wait_text full "veltor-sim: the trace is incomplete from here on: /dev/full: No space left on device" 20 ||
    bad "full trace: not told while the run goes on"
  [ -s "$work/full/status" ] && bad "full trace: the run ended at the failed write"
  wait_file "$work/full.dat" || bad "full trace: no records"
  sleep 1.2
  keys full '\033OP'
  end_pty full
  [ "$status" = 2 ] || bad "full trace: exit status $status, expected 2"
  check_records "full trace" "$work/full.dat" 4 cut
  [ "$(tr -d '\r' <"$work/full.dat" | wc -l)" -ge 2 ] || bad "full trace: the run did not go on"
else
  echo "note: no writable /dev/full; the full trace is left out"
fi

[ $fail -eq 0 ] && echo "descriptors and trace: ok"
exit $fail
