#!/usr/bin/env bash
# Signals from outside on a pseudo-terminal: the default-fatal ones the logger does not handle
# (SIGUSR1, SIGALRM) end it as they would, but with the port lines at 0, the terminal mode given
# back and only whole records in the data file; SIGQUIT ends the run as SIGTERM does; SIGPIPE is
# ignored, so a closed output pipe (`veltor-sim | head -n 4`) does not kill the run; after an
# outside SIGSTOP, a shell's cooked mode and SIGCONT the logger's own mode is back (no double echo,
# F1 without Enter); a SIGHUP ignored by the starter (nohup) stays ignored. The port runs through
# the ppdev stand-in, so its last write is seen even when the process dies of a signal.
# Usage: signal_faults.sh BUILD_DIR SOURCE_DIR
set -u
. "$(dirname "$0")/faults.bash" "$1"
[ -n "$preload" ] || { echo "skip: veltor or the ppdev stand-in is not built"; exit 77; }

# veltor on the stand-in, on a terminal; its last data-register byte goes to $work/NAME.lines.
start_veltor() {  # name
  start_pty "$1" env LD_PRELOAD="$preload" VELTOR_PRELOAD_LINES="$work/$1.lines" "$build/veltor"
  wait_text "$1" "LPT2" || bad "$1: no first question"
}

# Default-fatal signals the logger does not handle: while logging, and at the start question
# (the port open, no chart yet).
for signal in USR1 ALRM; do
  number=$(kill -l "$signal")
  start_veltor "$signal-logging"
  keys "$signal-logging" "1\r1\r4\rY\r$work/$signal.dat\rY\r"
  wait_file "$work/$signal.dat" || bad "SIG$signal: no records"
  sleep 1.2
  kill -"$signal" "$pid"
  end_pty "$signal-logging"
  [ "$status" = $((128 + number)) ] || bad "SIG$signal while logging: exit status $status, expected $((128 + number))"
  check_records "SIG$signal" "$work/$signal.dat" 4 whole
  [ "$(port_lines "$work/$signal-logging.lines")" = 00 ] ||
    bad "SIG$signal while logging: the last port write is $(port_lines "$work/$signal-logging.lines"), not 00"

  start_veltor "$signal-dialogue"
  keys "$signal-dialogue" "1\r1\r1\rN\r"
  wait_text "$signal-dialogue" "PRESS Y TO START" || bad "SIG$signal: no start question"
  kill -"$signal" "$pid"
  end_pty "$signal-dialogue"
  [ "$status" = $((128 + number)) ] || bad "SIG$signal in the dialogue: exit status $status"
  [ "$(port_lines "$work/$signal-dialogue.lines")" = 00 ] ||
    bad "SIG$signal in the dialogue: the last port write is $(port_lines "$work/$signal-dialogue.lines"), not 00"
done

# SIGQUIT ends the run as SIGTERM does: the file closed, the lines at 0, status 0. SIGPIPE sent
# from outside is ignored: the run goes on until F1.
for signal in QUIT PIPE; do
  start_veltor "$signal"
  keys "$signal" "1\r1\r4\rY\r$work/$signal.dat\rY\r"
  wait_file "$work/$signal.dat" || bad "SIG$signal: no records"
  sleep 1.2
  kill -"$signal" "$pid"
  if [ $signal = PIPE ]; then
    sleep 1
    [ -s "$work/$signal/status" ] && bad "SIGPIPE ended the run"
    keys "$signal" '\033OP'
  fi
  end_pty "$signal"
  [ "$status" = 0 ] || bad "SIG$signal: exit status $status, expected 0"
  check_records "SIG$signal" "$work/$signal.dat" 4 cut
  [ "$(port_lines "$work/$signal.lines")" = 00 ] || bad "SIG$signal: the last port write is $(port_lines "$work/$signal.lines"), not 00"
done

# A hang-up that the starter ignores (as nohup does) stays ignored: the run goes on logging until F1.
start_pty nohup sh -c 'trap "" HUP; exec "$0" "$@"' "$sim"
wait_text nohup "LPT2" || bad "nohup: no first question"
keys nohup "1\r1\r1\rY\r$work/nohup.dat\rY\r"
wait_file "$work/nohup.dat" || bad "nohup: no records"
kill -HUP "$pid"
records=$(tr -cd '\n' <"$work/nohup.dat" | wc -c)
for _ in $(seq 100); do [ "$(tr -cd '\n' <"$work/nohup.dat" | wc -c)" -gt $((records + 1)) ] && break; sleep 0.05; done
[ "$(tr -cd '\n' <"$work/nohup.dat" | wc -c)" -gt $((records + 1)) ] || bad "nohup: no records after the SIGHUP"
if [ -s "$work/nohup/status" ]; then
  bad "nohup: an ignored SIGHUP ended the run (status $(cat "$work/nohup/status"))"
else
  keys nohup '\033OP'
  end_pty nohup
  [ "$status" = 0 ] || bad "nohup: F1 after the ignored SIGHUP: exit status $status, expected 0"
fi

# The output piped into `head -n 4`, which leaves after four lines: every later write fails, the
# run goes on and ends by F1.
{ printf '1\n1\n4\nY\n%s\nY\n' "$work/pipe.dat"; sleep 3; printf '\033OP'; } |
  env LD_PRELOAD="$preload" VELTOR_PRELOAD_LINES="$work/pipe.lines" timeout 30 "$build/veltor" 2>"$work/pipe.err" |
  head -n 4 >"$work/pipe.out"
status=${PIPESTATUS[1]}
[ "$status" = 0 ] || { bad "output into head -n 4: exit status $status, expected 0"; cat "$work/pipe.err"; }
[ "$(wc -l <"$work/pipe.out")" -eq 4 ] || bad "output into head -n 4: not four lines"
check_records "output into head -n 4" "$work/pipe.dat" 4 cut
[ "$(tr -d '\r' <"$work/pipe.dat" | wc -l)" -ge 2 ] || bad "output into head -n 4: the run did not go on"
[ "$(port_lines "$work/pipe.lines")" = 00 ] || bad "output into head -n 4: the last port write is $(port_lines "$work/pipe.lines")"

# Stopped from outside, the terminal put back in a shell's cooked mode, continued: the logger's
# own mode is back, in the dialogue (an answer echoed once) and in the chart (F1 without Enter).
stop_cooked_continue() {  # name
  local tty running now
  tty=$(cat "$work/$1/tty")
  running=$(stty -g <"$tty")
  kill -STOP "$pid"
  for _ in $(seq 100); do [ "$(awk '{ print $3 }' "/proc/$pid/stat" 2>/dev/null)" = T ] && break; sleep 0.05; done
  stty sane <"$tty"
  kill -CONT "$pid"
  for _ in $(seq 200); do
    now=$(stty -g <"$tty")
    [ "$now" = "$running" ] && return
    sleep 0.05
  done
  bad "$1: the terminal mode was not set again after the continue"
}
start_pty stopped "$sim" --trace "$work/stopped.vcd"
wait_text stopped "LPT2" || bad "stopped: no first question"
stop_cooked_continue stopped
keys stopped "1\r"
wait_text stopped "ENTER INTERVAL" || bad "stopped: the answer typed after the continue was not taken"
grep -qaF "? 1"$'\r\n' "$work/stopped/transcript" || { bad "stopped: the answer was echoed twice or not at all"; cat -A "$work/stopped/transcript" | sed -n 3,5p; }
keys stopped "1\r1\rN\rY\r"
wait_text stopped "PRESS Y TO START" || bad "stopped: no start question"
sleep 1
stop_cooked_continue stopped
keys stopped '\033OP'
end_pty stopped 10
[ "$status" = 0 ] || bad "stopped: F1 typed after the continue did not end the run (status $status)"
[ "$(trace_lines "$work/stopped.vcd")" = 000000 ] || bad "stopped: the port lines end at $(trace_lines "$work/stopped.vcd")"

[ $fail -eq 0 ] && echo "signal faults: ok"
exit $fail
