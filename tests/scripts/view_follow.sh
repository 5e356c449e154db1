#!/bin/bash
# veltor-data view follows a file a running logger writes: veltor-sim logs a set a second to its
# data file and the view, opened on it (followed by default: the file was written in the last
# minute), shows each new record at the end within a second: the cursor at the right end of the
# frame reads the file's last record, with the clock time its time journal gives it, as csv gives
# it from the journal as it stands then. A view zoomed away from the end keeps its place while
# records come. F2 to the logger empties the file and starts its journal again, and the view
# starts again with its new records and their times. Usage: view_follow.sh BUILD_DIR SOURCE_DIR
set -u
build=$1
source_dir=$2
data=$build/veltor-data
sim=$build/veltor-sim
[ -x "$data" ] && [ -x "$sim" ] || { echo "skip: veltor-data or veltor-sim is not built"; exit 77; }
for tool in Xvfb xdotool; do
  command -v $tool >/dev/null || { echo "skip: $tool is missing"; exit 77; }
done

work=$(mktemp -d)
sim_pid=
view_pid=
xvfb_pid=
cleanup() {
  [ -n "$view_pid" ] && kill "$view_pid" 2>/dev/null
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; cat "$work/view.err" "$work/sim.err" 2>/dev/null; exit 1; }
cd "$work" || exit 1
export XDG_CACHE_HOME=$work/cache
source "$source_dir/../tools/xvfb.bash"
start_xvfb "$work" || fail "no X server answered"
unset SDL_VIDEODRIVER
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

# The logger: LPT1, a set a second, two channels, into run.dat; keys through the fifo after.
mkfifo input
"$sim" --no-window <input >sim.out 2>sim.err &
sim_pid=$!
exec 3>input
printf '1\n1\n2\nY\nrun.dat\nY\n' >&3
last_stamp() { tail -n 1 run.dat 2>/dev/null | cut -c1-8; }
# wait_for TENTHS COMMAND...: polls until COMMAND succeeds.
wait_for() {
  local tenths=$1
  shift
  for _ in $(seq "$tenths"); do "$@" && return 0; sleep 0.1; done
  return 1
}
records_at_least() { [ -s run.dat ] && [ "$(wc -l <run.dat)" -ge "$1" ]; }
wait_for 300 records_at_least 3 || fail "the logger wrote no records within 30 s"

"$data" view run.dat --size 800x400 >view.out 2>view.err &
view_pid=$!
wait_window "^veltor-data view: " 30 "$view_pid" 2>window.err || fail "no window of the view appeared: $(cat window.err)"
title_holds() { case "$(xdotool getwindowname "$window")" in *"$1"*) return 0 ;; esac; return 1; }
# The plotting area of 800 x 400 runs over columns 78 to 775: the last column holds the last record.
xdotool mousemove --window "$window" 775 200

# Each new record at the end within a second of its line's end (polled: up to 1.5 s): the cursor
# there reads that record or a later one, with its local clock time to the second (csv's time
# column, from the journal) and its values as the file holds them.
shown_stamp() { xdotool getwindowname "$window" | sed -n 's/.*|  \([0-9:]\{8\}\)  .*/\1/p'; }
shows_from() {
  local shown
  shown=$(shown_stamp)
  [ -n "$shown" ] && [[ ! "$shown" < "$1" ]] || return 1
  local number line clock
  number=$(grep -an "^$shown " run.dat | head -1 | cut -d: -f1)
  [ -n "$number" ] || return 1
  line=$(sed -n "${number}p" run.dat | tr -d '\r+%' | awk '{printf "%s  ch1 %s mV  ch2 %s mV", $1, $2, $3}')
  clock=$("$data" csv run.dat 2>/dev/null | sed -n "$((number + 1))p" | cut -d, -f1 | sed 's/T/ /; s/\..*//')
  [[ "$clock" == 20[0-9][0-9]-* ]] || return 1
  title_holds "|  ${line%%  ch1 *}  $clock  ch1 ${line#*  ch1 }"
}
for _ in 1 2 3; do
  before=$(last_stamp)
  wait_for 100 eval '[ "$(last_stamp)" != "$before" ]' || fail "the logger wrote no new record after $before"
  stamp=$(last_stamp)
  wait_for 15 shows_from "$stamp" ||
    fail "the view did not show the record of $stamp within a second: '$(xdotool getwindowname "$window")'"
done

# Zoomed in at the left end: the view no longer shows the end and stays where it is.
xdotool mousemove --window "$window" 78 200
xdotool click --repeat 3 --delay 30 4
wait_for 200 eval 'shows_from 00:00:00 && [ "$(shown_stamp)" = 00:00:00 ]' ||
  fail "the cursor at the left end is not at the first record: '$(xdotool getwindowname "$window")'"
held=$(xdotool getwindowname "$window")
wait_for 100 eval '[ "$(last_stamp)" != "$stamp" ]' || fail "the logger wrote no new record"
sleep 1.2
[ "$(xdotool getwindowname "$window")" = "$held" ] || fail "a view away from the end moved: '$held' became '$(xdotool getwindowname "$window")'"

# F2 empties the file; the view starts again with the whole of what the file now holds.
printf '\033OQ' >&3
wait_for 100 eval '[ "$(head -c 8 run.dat)" = "00:00:00" ] && records_at_least 1 && [ "$(wc -l <run.dat)" -le 3 ]' ||
  fail "F2 did not start the file again"
# Once the new records span more than the least span a view shows, the last is at the right end.
wait_for 200 records_at_least 6 || fail "the logger wrote no records after F2"
xdotool mousemove --window "$window" 775 200
wait_for 200 eval 'case $(shown_stamp) in 00:00:0*) shows_from 00:00:00 ;; *) false ;; esac' ||
  fail "after F2 the view did not start again: '$(xdotool getwindowname "$window")' for $(last_stamp)"

xdotool key --window "$window" q 2>/dev/null
wait_for 300 eval '! kill -0 "$view_pid" 2>/dev/null' || fail "q did not end the view"
wait "$view_pid"
status=$?
view_pid=
[ $status -eq 0 ] || fail "the view ended with status $status"
printf '\033OP' >&3
exec 3>&-
wait_for 300 eval '! kill -0 "$sim_pid" 2>/dev/null' || fail "F1 did not end the logger"
sim_pid=
echo "view follows a running log: ok (records within a second, a view away from the end held, F2)"
