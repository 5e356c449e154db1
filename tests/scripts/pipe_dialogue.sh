#!/bin/bash
# The dialogue answered from a pipe: the transcript reads as the screen would, a carriage return
# before the line feed and function keys typed into an answer change nothing, and an input that
# ends before the last answer stops the program with a message and status 2.
# Usage: pipe_dialogue.sh BUILD_DIR SOURCE_DIR
set -u
build=$1
sim=$build/veltor-sim
[ -x "$sim" ] || { echo "skip: $sim is not built"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export SDL_VIDEODRIVER=dummy
if ! timeout 10 "$sim" </dev/null 2>/dev/null | grep -q "WELCOME TO THE VELTOR DATA LOGGER"; then
  echo "FAIL: veltor-sim ended before its first question"; exit 1
fi
fail=0
check() {  # name expected-file actual-file
  if ! cmp -s "$2" "$3"; then
    echo "FAIL: $1: transcript differs"; diff "$2" "$3" | cat -A | head -40; fail=1
  fi
}

cat >"$work/expected" <<'TRANSCRIPT'
WELCOME TO THE VELTOR DATA LOGGER

WHERE IS THE VELTOR CONNECTED? ENTER 1 FOR LPT1 OR 2 FOR LPT2
? 1

ENTER INTERVAL BETWEEN SETS OF SAMPLES IN WHOLE SECONDS
? 5

TIME INTERVAL IS 5 SECONDS

HOW MANY CHANNELS DO YOU WANT TO SAMPLE? ENTER 1-->4

IF 1 SELECTED CHANNEL 1 MUST BE USED, 2 SELECTED CHANNELS 1 AND 2 ETC
? 1

CHANNEL 1 SELECTED

DO YOU WANT TO WRITE DATA TO DISK? (Y/N)
? N

BOARD IS SET FOR 50Hz MAINS FREQUENCY REJECTION

PRESS Y TO START N TO ABORT 
? N
TRANSCRIPT

# Line feeds only.
printf '1\n5\n1\nN\nN\n' | timeout 20 "$sim" >"$work/out" 2>"$work/err"
status=$?
[ $status -eq 0 ] || { echo "FAIL: answers ending in N: exit status $status, expected 0"; cat "$work/err"; fail=1; }
check "answers ending in N" "$work/expected" "$work/out"

# Carriage return and line feed, and F1 (three forms), F2 and F5 typed into answers.
printf '1\x1bOP\r\n\x1b[11~5\r\n\x1b[[A1\x1b[12~\r\nN\x1bOQ\r\n\x1b[15~N\r\n' | timeout 20 "$sim" >"$work/out" 2>"$work/err"
status=$?
[ $status -eq 0 ] || { echo "FAIL: CR LF and function keys: exit status $status, expected 0"; cat "$work/err"; fail=1; }
check "CR LF and function keys" "$work/expected" "$work/out"

# The input ends while the channel question waits for its answer.
printf '1\n5\n' | timeout 20 "$sim" >"$work/out" 2>"$work/err"
status=$?
[ $status -eq 2 ] || { echo "FAIL: end of input: exit status $status, expected 2"; fail=1; }
grep -qi "input" "$work/err" || { echo "FAIL: end of input: no message on stderr"; cat "$work/err"; fail=1; }
head -c "$(grep -b -o 'ETC' "$work/expected" | head -1 | cut -d: -f1)" "$work/expected" >"$work/prefix"
cmp -s "$work/prefix" <(head -c "$(wc -c <"$work/prefix")" "$work/out") ||
  { echo "FAIL: end of input: the transcript before the end differs"; fail=1; }
[ "$(tail -c 2 "$work/out")" = "? " ] || { echo "FAIL: end of input: the output does not end at the prompt"; fail=1; }

# Answers and the keys after them on one pipe: F1 after "Y" ends the run.
(printf '1\n1\n1\nN\nY\n'; sleep 1; printf '\x1bOP') | timeout 20 "$sim" >"$work/out" 2>"$work/err"
status=${PIPESTATUS[1]}
[ $status -eq 0 ] || { echo "FAIL: F1 on the pipe after the dialogue: exit status $status, expected 0"; cat "$work/err"; fail=1; }

# F1 right behind the last answer, in the same write, then the end of input: nothing after the
# answer is lost, and the end of input does not end the run.
(printf '1\n1\n1\nN\nY\n\x1b[11~') | timeout 20 "$sim" >"$work/out" 2>"$work/err"
status=${PIPESTATUS[1]}
[ $status -eq 0 ] || { echo "FAIL: F1 in the same write as the last answer: exit status $status, expected 0"; fail=1; }

# Signals, with the answers on a fifo that stays open. start_on_fifo ANSWERS starts the program
# and gives the answers; it returns once the program has echoed them all, so its handlers are
# in place however slowly it started (each answer is echoed after its prompt, "? ").
start_on_fifo() {
  rm -f "$work/input"
  mkfifo "$work/input"
  # --foreground: timeout passes a signal on to the program once, not again to its whole group;
  # a second SIGTERM after the program has given its handlers back would end it by the signal.
  timeout --foreground 30 "$sim" <"$work/input" >"$work/out" 2>"$work/err" &
  pid=$!
  exec 3>"$work/input"
  printf "$1" >&3
  local answers
  answers=$(printf "$1" | wc -l)
  for _ in $(seq 200); do
    [ "$(grep -c '^? .' "$work/out" 2>/dev/null)" -ge "$answers" ] && break
    sleep 0.05
  done
  sleep 0.2
}
# wait_for TEXT: until stdout holds TEXT, for at most 10 s.
wait_for() {
  for _ in $(seq 200); do
    grep -q "$1" "$work/out" && return
    sleep 0.05
  done
}
finish() {  # name expected-status
  wait $pid
  local status=$?
  exec 3>&-
  [ $status -eq $2 ] || { echo "FAIL: $1: exit status $status, expected $2"; cat "$work/err"; fail=1; }
}

# SIGINT while an answer is entered: the Break path, which waits for one more key.
start_on_fifo '1\n'
printf 'ab' >&3
wait_for '? ab'
kill -INT $pid
wait_for 'Press any key to return to system'
grep -q '? ab\*Break\*$' "$work/out" && tail -c 33 "$work/out" | grep -qx "Press any key to return to system" ||
  { echo "FAIL: SIGINT: no Break text after the typed characters"; cat -A "$work/out" | tail -3; fail=1; }
kill -0 $pid 2>/dev/null || { echo "FAIL: SIGINT: the program ended before a key"; fail=1; }
printf 'x' >&3
finish "SIGINT at a question" 130

# SIGTERM and SIGHUP while an answer is awaited end the run as F1 does.
for signal in TERM HUP; do
  start_on_fifo '1\n5\n'
  kill -$signal $pid
  finish "SIG$signal at a question" 0
done

# After the dialogue SIGINT does nothing, and SIGTERM ends the run.
start_on_fifo '1\n1\n1\nN\nY\n'
kill -INT $pid
sleep 0.3
kill -0 $pid 2>/dev/null || { echo "FAIL: SIGINT during the chart ended the program"; fail=1; }
kill -TERM $pid
finish "SIGTERM during the chart" 0

[ $fail -eq 0 ] && echo "pipe dialogue: ok"
exit $fail
