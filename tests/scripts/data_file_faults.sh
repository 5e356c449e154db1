#!/usr/bin/env bash
# What others do to the data file while veltor-sim logs, and files that are not files: emptied
# from outside (records go on at the end, no hole of NUL bytes), a second logger on the same
# name (refused before it touches the file), deleted or moved (a run-time error), a named pipe
# (refused at once, no wait for a reader), a name holding a NUL byte, a missing directory. Each
# ends with its status and message, the file holding whole records only, the port lines at 0 and
# the terminal mode given back.
# Usage: data_file_faults.sh BUILD_DIR SOURCE_DIR
set -u
. "$(dirname "$0")/faults.bash" "$1"

reported() { grep -q "ERROR ASSOSIATED WITH:" "$1" && grep -q " PROGRAM ABORTED. FIND PROBLEM AND RESTART" "$1"; }

# A logging run on a terminal: port 1, INTERVAL, two channels, FILE; waits for the chart.
start_logging() {  # name interval file
  start_pty "$1" "$sim" --conversion-ms 0 --trace "$work/$1.vcd"
  wait_text "$1" "LPT2" || bad "$1: no first question"
  keys "$1" "1\r$2\r2\rY\r$3\rY\r"
}

# Emptied from outside while logging (as a rotation by copy and truncate does): the next records
# go to the new end.
start_logging emptied -1 "$work/emptied.dat"
wait_file "$work/emptied.dat" || bad "emptied: no records"
sleep 1
cp "$work/emptied.dat" "$work/emptied.old"
: >"$work/emptied.dat"
sleep 1
keys emptied '\033OP'
end_pty emptied
[ "$status" = 0 ] || bad "emptied: exit status $status, expected 0"
check_records emptied "$work/emptied.dat" 2 cut
[ -s "$work/emptied.old" ] || bad "emptied: no records before the file was emptied"
[ -s "$work/emptied.dat" ] || bad "emptied: no record after the file was emptied"
[ "$(trace_lines "$work/emptied.vcd")" = 000000 ] || bad "emptied: the port lines end at $(trace_lines "$work/emptied.vcd")"

# A second logger on the file of a running one: refused, naming the first; the first logger's
# records are untouched (they still start at 00:00:00 and follow one another).
start_logging first 1 "$work/shared.dat"
wait_file "$work/shared.dat" || bad "second logger: the first logger wrote nothing"
printf '1\n1\n1\nY\n%s\nY\n' "$work/shared.dat" | timeout 30 "$sim" >"$work/second.out" 2>"$work/second.err"
status=$?
[ $status -eq 1 ] || bad "second logger: exit status $status, expected 1"
reported "$work/second.out" || bad "second logger: no disk report"
grep -qxF "veltor: $work/shared.dat: in use by another logger (pid $pid)" "$work/second.err" ||
  { bad "second logger: no line naming the file and the first logger"; cat "$work/second.err"; }
grep -q "PRESS Y TO START" "$work/second.out" && bad "second logger: the dialogue went on"
sleep 1.5
keys first '\033OP'
end_pty first
[ "$status" = 0 ] || bad "second logger: the first ended with status $status, expected 0"
check_records "second logger" "$work/shared.dat" 2 cut
tr -d '\r' <"$work/shared.dat" | awk '{ split($1, t, ":"); if (t[1] * 3600 + t[2] * 60 + t[3] != NR - 1) exit 1 }' ||
  bad "second logger: the first logger's records are not all there from 00:00:00 on"

# Deleted, or moved away, while logging: the next record is a run-time error.
for change in deleted moved; do
  start_logging "$change" 1 "$work/$change.dat"
  wait_file "$work/$change.dat" || bad "$change: no records"
  case $change in
    deleted) rm "$work/$change.dat"; cause="was deleted while logging" ;;
    moved) mv "$work/$change.dat" "$work/$change.away"; cause="was moved away while logging" ;;
  esac
  end_pty "$change"
  [ "$status" = 1 ] || bad "$change: exit status $status, expected 1"
  reported "$work/$change/transcript" || bad "$change: no disk report"
  grep -qaF "veltor: $work/$change.dat: $cause" "$work/$change/transcript" || bad "$change: no line '$cause'"
  [ "$(trace_lines "$work/$change.vcd")" = 000000 ] || bad "$change: the port lines end at $(trace_lines "$work/$change.vcd")"
  [ "$change" = moved ] && check_records "$change" "$work/$change.away" 2 whole
done

# A named pipe, without a reader and with one: refused at once instead of waiting or dying of
# SIGPIPE when the reader leaves.
mkfifo "$work/pipe.dat"
for reader in none present; do
  [ $reader = present ] && { sleep 20 <"$work/pipe.dat" & }
  start_pty "pipe-$reader" "$sim" --trace "$work/pipe-$reader.vcd"
  wait_text "pipe-$reader" "LPT2" || bad "pipe: no first question"
  keys "pipe-$reader" "1\r1\r2\rY\r$work/pipe.dat\rY\r"
  end_pty "pipe-$reader" 20
  [ "$status" = 1 ] || bad "named pipe, reader $reader: exit status $status, expected 1"
  reported "$work/pipe-$reader/transcript" || bad "named pipe, reader $reader: no disk report"
  grep -qaF "veltor: $work/pipe.dat: a named pipe cannot be the data file" "$work/pipe-$reader/transcript" ||
    bad "named pipe, reader $reader: no line naming the cause"
  [ "$(trace_lines "$work/pipe-$reader.vcd")" = 000000 ] || bad "named pipe: the port lines end at $(trace_lines "$work/pipe-$reader.vcd")"
  [ $reader = present ] && kill %1 2>/dev/null
done

# Names the file cannot have: a NUL byte (piped in), a directory that does not exist.
cd "$work" || exit 1
printf '1\n1\n1\nY\nab\0cd.dat\nY\n' | timeout 30 "$sim" >"$work/nul.out" 2>"$work/nul.err"
status=$?
[ $status -eq 1 ] || bad "NUL in the name: exit status $status, expected 1"
reported "$work/nul.out" || bad "NUL in the name: no disk report"
grep -qxF 'veltor: ab\0cd.dat: a file name cannot hold a NUL byte' "$work/nul.err" || bad "NUL in the name: no line naming it"
[ -e "$work/ab" ] && bad "NUL in the name: a file was made under the name cut at the NUL"
printf '1\n1\n1\nY\n/nonexistent/dir/x.dat\nY\n' | timeout 30 "$sim" >"$work/missing.out" 2>"$work/missing.err"
status=$?
[ $status -eq 1 ] || bad "missing directory: exit status $status, expected 1"
reported "$work/missing.out" || bad "missing directory: no disk report"
grep -qxF 'veltor: /nonexistent/dir/x.dat: No such file or directory' "$work/missing.err" || bad "missing directory: no line naming the cause"

[ $fail -eq 0 ] && echo "data file faults: ok"
exit $fail
