#!/bin/bash
# veltor-sim --no-window with neither DISPLAY nor a video driver named: the dialogue and the run as
# ever, no display thread beside the logger's and its key reader, SIGUSR1 restarts the chart as F2
# does, F1 ends it with status 0 and whole records. Without the option the same environment is still "no display".
# Usage: no_window.sh BUILD_DIR SOURCE_DIR
set -u
. "$(dirname "$0")/sim.bash" "$1"
headless=(env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER XDG_RUNTIME_DIR="$work")

rm -f "$work/input"
mkfifo "$work/input"
"${headless[@]}" "$sim" --no-window --conversion-ms 0 <"$work/input" >"$work/out" 2>"$work/err" &
pid=$!
exec 3>"$work/input"
printf '1\n1\n2\nY\n%s\nY\n' "$work/run.dat" >&3
# records_at_least N: polls up to 10 s for N records in the data file.
records() { { tr -cd "\\n" <"$work/run.dat"; } 2>/dev/null | wc -c; }
records_at_least() {
  for _ in $(seq 100); do [ "$(records)" -ge "$1" ] && return 0; sleep 0.1; done
  return 1
}
records_at_least 3 || bad "fewer than 3 records after 10 s"
threads=$(ls "/proc/$pid/task" 2>/dev/null | wc -l)
[ "$threads" -le 2 ] || bad "$threads threads while logging, more than the logger's and the key reader's"
# SIGUSR1 is F2: the file is emptied and the chart starts again at 00:00:00.
kill -USR1 "$pid"
for _ in $(seq 50); do [ "$(records)" -lt 3 ] && break; sleep 0.1; done
[ "$(records)" -lt 3 ] || bad "SIGUSR1 did not empty the data file"
records_at_least 2 || bad "no records after SIGUSR1"
printf '\033OP' >&3
end_run "the run did not end on F1"
[ "$status" -eq 0 ] || { bad "exit status $status, not 0:"; cat "$work/err"; }
grep -v -e '^veltor-sim: simulated board' -e '^veltor: the chart started' -e '^veltor-sim: running as root: ' "$work/err" |
  grep -q . && { bad "stderr:"; cat "$work/err"; }
grep -q "^? Y$" "$work/out" || bad "the dialogue did not reach the start answer"
records=$(tr -cd '\n' <"$work/run.dat" | wc -c)
[ "$records" -ge 2 ] || bad "only $records records"
tr -d '\r' <"$work/run.dat" | grep -qvE '^[0-9]{2}:[0-9]{2}:[0-9]{2} +[-+%0-9. ]+$' &&
  { bad "a record is not whole:"; cat -A "$work/run.dat"; }
head -c 8 "$work/run.dat" | grep -qx "00:00:00" || bad "the restarted file does not begin at 00:00:00"

# Without --no-window nothing has changed: no display is still the end before the dialogue.
printf '1\n1\n1\nN\nN\n' | "${headless[@]}" timeout 20 "$sim" >"$work/window.out" 2>"$work/window.err"
status=$?
[ "$status" -eq 2 ] && grep -q "no display" "$work/window.err" ||
  { bad "without --no-window: status $status:"; cat "$work/window.err"; }

[ "$fail" -eq 0 ] && echo "no window: the run without a display ends with status 0"
exit "$fail"
