#!/bin/bash
# A board that is not there (veltor-sim --absent: every status line high) logs on as designed,
# and stderr gets one warning that its data line rests high, however many sets pass; a working
# board gets none. The dialogue on stdout and the records' form are those of a working board.
# Usage: resting_line.sh BUILD_DIR SOURCE_DIR
set -u
. "$(dirname "$0")/sim.bash" "$1"

# run NAME [OPTION...]: two channels at interval 1, logged to NAME.dat; F1 once four records are in.
run() {
  local name=$1
  shift
  rm -f "$work/input"
  mkfifo "$work/input"
  "$sim" "$@" <"$work/input" >"$work/$name.out" 2>"$work/$name.err" &
  pid=$!
  exec 3>"$work/input"
  printf '1\n1\n2\nY\n%s\nY\n' "$work/$name.dat" >&3
  for _ in $(seq 300); do
    [ -f "$work/$name.dat" ] && [ "$(tr -cd '\n' <"$work/$name.dat" | wc -c)" -ge 4 ] && break
    sleep 0.1
  done
  printf '\033OP' >&3
  end_run "$name: the run did not end on F1"
  # The simulator's own line at its start is not the logger's, nor the clock time of the start,
  # nor the note of a run by root.
  grep -v -e '^veltor-sim: simulated board' -e '^veltor: the chart started at ' -e '^veltor-sim: running as root: ' \
    "$work/$name.err" >"$work/$name.reports"
}

run absent --absent
[ "$status" -eq 0 ] || bad "absent: exit status $status, not 0"
warning="veltor: the board's data line rests high during a whole set: is the board connected and powered?"
[ "$(cat "$work/absent.reports")" = "$warning" ] ||
  { bad "absent: stderr is not the one warning:"; cat "$work/absent.err"; }
grep -q "rests" "$work/absent.out" && bad "absent: the warning went to stdout"
records=$(tr -cd '\n' <"$work/absent.dat" | wc -c)
[ "$records" -ge 4 ] || bad "absent: only $records records"
# Every reading is -1, the zero reading too: each value is +0.00.
tr -d '\r' <"$work/absent.dat" | grep -qvE '^[0-9]{2}:[0-9]{2}:[0-9]{2}   \+0\.00   \+0\.00$' &&
  { bad "absent: a record is not the time and two values of +0.00:"; cat -A "$work/absent.dat" | head -3; }

run working
[ "$status" -eq 0 ] || bad "working: exit status $status, not 0"
[ -s "$work/working.reports" ] && { bad "working: something on stderr:"; cat "$work/working.err"; }
sed "s/absent.dat/working.dat/" "$work/absent.out" >"$work/absent.named-out"
cmp -s "$work/absent.named-out" "$work/working.out" ||
  { bad "the dialogue differs from a working board's:"; diff "$work/absent.named-out" "$work/working.out"; }

[ "$fail" -eq 0 ] && echo "resting data line: one warning for an absent board, none for a working one"
exit "$fail"
