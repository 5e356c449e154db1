#!/bin/bash
# The chart window under Xvfb: veltor-sim is taken through the dialogue to the chart, the
# window's picture is captured from the X server and must equal the framebuffer at the window's
# whole scale, palette colours included, also after sets that change it in a few places; F1 sent
# through XTEST ends the run with status 0. The
# window's title and a line on stderr say that the board is simulated.
# Usage: window_xvfb.sh BUILD_DIR SOURCE_DIR
set -u
build=$1
source_dir=$2
sim=$build/veltor-sim
[ -x "$sim" ] || { echo "skip: $sim is not built"; exit 77; }
for tool in Xvfb xdotool import compare convert python3; do
  command -v $tool >/dev/null || { echo "FAIL: $tool is missing (tools/setup-debian --test)"; exit 1; }
done

work=$(mktemp -d)
pid=
xvfb_pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
# A screen of 1280 x 1024 takes the 640 x 480 screen at scale 2 with room to spare. Xvfb picks a
# free display itself, so that scripts run side by side never meet on one.
fail() { echo "FAIL: $*"; [ -s "$work/err" ] && cat "$work/err"; exit 1; }
. "$source_dir/../tools/xvfb.bash"
start_xvfb "$work" || fail "no X server answered"

unset SDL_VIDEODRIVER
# The X server's OpenGL driver, loaded by SDL's renderer and unloaded at SDL_Quit, leaves blocks
# that a sanitizer build reports from an unknown module; the pipe tests check our own leaks.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
# Starts veltor-sim on a fifo and answers the dialogue: LPT1, one set an hour (so the picture
# holds still) or the interval given, one channel or the count given, into the data file
# $work/run.dat, start. Sets pid and window. The file's records tell when a set has been taken.
start_sim() {
  rm -f "$work/input" "$work/run.dat"
  mkfifo "$work/input"
  VELTOR_SCREEN_DUMP="$work/framebuffer.png" "$sim" <"$work/input" >"$work/out" 2>"$work/err" &
  pid=$!
  exec 3>"$work/input"
  printf '1\n%s\n%s\nY\n%s\nY\n' "${1:-3600}" "${2:-1}" "$work/run.dat" >&3
  wait_window '^VELTOR data logger \(simulated board\)$' 30 "$pid" 2>"$work/window.err" ||
    fail "no window titled \"VELTOR data logger (simulated board)\" appeared: $(cat "$work/window.err")"
}
# records: the whole records of the data file.
records() { cat "$work/run.dat" 2>/dev/null | wc -l; }
# Waits until the data file holds more than N whole records (30 s); a set's record is written once
# its points and readouts are drawn.
records_beyond() {
  for _ in $(seq 300); do
    [ "$(records)" -gt "$1" ] && return 0
    sleep 0.1
  done
  fail "the data file holds $(records) records after 30 s, expected more than $1"
}
# still_shot: the window's picture into $work/shot.png once two shots in a row are the same: the
# window's thread shows a picture up to a frame after it is drawn.
still_shot() {
  for _ in $(seq 100); do
    import -window root -crop "${width}x${height}+${x}+${y}" +repage "$work/shot.png" || fail "no screenshot"
    [ -f "$work/before.png" ] && [ "$(compare -metric AE "$work/shot.png" "$work/before.png" null: 2>&1)" = 0 ] &&
      { rm -f "$work/before.png"; return 0; }
    mv "$work/shot.png" "$work/before.png"
  done
  fail "the window's picture did not hold still over 100 shots"
}
# Waits for veltor-sim to end; sets status.
wait_sim() {
  for _ in $(seq 300); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && fail "$1 did not end the run"
  wait "$pid"
  status=$?
  pid=
  exec 3>&-
}

start_sim
[ "$(xdotool getwindowname "$window")" = "VELTOR data logger (simulated board)" ] ||
  fail "the window is titled '$(xdotool getwindowname "$window")'"
# After the note of a run by root, where it is one.
grep -v '^veltor-sim: running as root: ' "$work/err" | sed -n 1p |
  grep -q '^veltor-sim: simulated board, no port: 1=sine:500:60 2=square:300:40 3=ramp:' ||
  fail "stderr does not begin by naming the simulated board and its signals"
xdotool getwindowgeometry --shell "$window" >"$work/geometry" || fail "no geometry of the window"
x=$(sed -n 's/^X=//p' "$work/geometry")
y=$(sed -n 's/^Y=//p' "$work/geometry")
width=$(sed -n 's/^WIDTH=//p' "$work/geometry")
height=$(sed -n 's/^HEIGHT=//p' "$work/geometry")
[ "$width" -eq 1280 ] && [ "$height" -eq 960 ] ||
  fail "the window is ${width}x${height}, expected 1280x960 (scale 2 on a 1280x1024 screen)"

records_beyond 0  # the chart is drawn and the first set taken
still_shot

# F1 through XTEST to the window under the pointer.
xdotool mousemove $((x + 20)) $((y + 20))
xdotool windowfocus "$window" 2>/dev/null
xdotool key F1
wait_sim F1
[ $status -eq 0 ] || fail "exit status $status after F1, expected 0"
[ -s "$work/framebuffer.png" ] || fail "veltor-sim wrote no framebuffer dump"

convert "$work/framebuffer.png" -scale 200% "$work/expected.png"
[ -n "${VELTOR_KEEP_SHOT:-}" ] && cp "$work/shot.png" "$VELTOR_KEEP_SHOT"
differing=$(compare -metric AE "$work/shot.png" "$work/expected.png" null: 2>&1)
if [ "$differing" != "0" ]; then
  keep=${TMPDIR:-/tmp}/veltor-window-test
  mkdir -p "$keep" && cp "$work/shot.png" "$work/expected.png" "$keep/"
  fail "$differing pixels of the window differ from the framebuffer at scale 2 (pictures in $keep)"
fi
# Every colour shown is one of the sixteen, and the picture is not one colour (a black window
# would equal a black framebuffer).
palette=" 000000 0000AA 00AA00 00AAAA AA0000 AA00AA AA5500 AAAAAA 555555 5555FF 55FF55 55FFFF FF5555 FF55FF FFFF55 FFFFFF "
colours=$(convert "$work/shot.png" -unique-colors -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}' | tr -d '#' | sort -u)
[ "$(echo "$colours" | wc -l)" -ge 2 ] || fail "the window shows a single colour"
for colour in $colours; do
  case "$palette" in *" $colour "*) ;; *) fail "colour $colour in the window is not a palette colour" ;; esac
done
for colour in 000000 0000AA 5555FF; do  # background, frame, fixed text
  case " $(echo $colours) " in *" $colour "*) ;; *) fail "the chart shows no $colour" ;; esac
done

# Closing the window (the window manager's delete request) ends the run like F1.
start_sim
records_beyond 0
python3 "$source_dir/scripts/close_window.py" "$window" || fail "could not ask the window to close"
wait_sim "closing the window"
[ $status -eq 0 ] || fail "exit status $status after the window was closed, expected 0"

# A set a second changes the window in a few places only, painted and sent alone: after some sets
# the window must still equal the framebuffer. The shot is taken as soon as a set's record is
# written and F1 follows on the terminal at once; a set that falls in between anyway (a stalled
# machine: the file holds another record, or the next one was begun) is given more tries.
same=
tries=
for attempt in 1 2 3 4 5; do
  start_sim 1 4
  records_beyond 3
  records_beyond "$(records)"
  shown=$(records)
  import -window root -crop "${width}x${height}+${x}+${y}" +repage "$work/shot.png" || fail "no screenshot"
  printf '\033OP' >&3
  wait_sim F1
  [ $status -eq 0 ] || fail "exit status $status after F1 with a set a second, expected 0"
  convert "$work/framebuffer.png" -scale 200% "$work/expected.png"
  differing=$(compare -metric AE "$work/shot.png" "$work/expected.png" null: 2>&1)
  [ "$differing" = "0" ] && { same=1; break; }
  tries+=" $attempt: $differing pixels, records $shown at the shot, $(records) at the end;"
done
[ -n "$same" ] || fail "the window differs from the framebuffer after sets a second apart, try$tries"

echo "window under Xvfb: ok ($(echo $colours | wc -w) colours, scale 2, sets a second apart)"
