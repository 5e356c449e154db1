#!/bin/bash
# veltor-data view in a window under Xvfb, driven through XTEST: a fixture with a known step on
# channel 1 and a one-record spike on channel 2. The whole view and a view zoomed by the wheel
# around the spike equal their golden pictures, and the spike lies where the axes put it in both;
# the cursor's readout (the window's title) holds the file's values, a column's least and greatest
# where it holds two records; s saves the very picture shown; a resize redraws at the new size;
# q, Esc and closing the window end it with status 0; with four channels and a time journal the
# readout, clock times and all, stays within the plotting area. Before any window: a line that is not a
# record names file and line (status 1), a file that is not there is status 1, a wrong command
# line status 2.
# Usage: view_window.sh BUILD_DIR SOURCE_DIR   (VELTOR_UPDATE_GOLDEN=1 writes the references)
set -u
build=$1
source_dir=$2
data=$build/veltor-data
[ -x "$data" ] || { echo "skip: $data is not built"; exit 77; }
for tool in Xvfb xdotool import compare convert python3; do
  command -v $tool >/dev/null || { echo "skip: $tool is missing"; exit 77; }
done
golden_dir=$source_dir/data

work=$(mktemp -d)
pid=
xvfb_pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; [ -s "$work/err" ] && cat "$work/err"; exit 1; }
cd "$work" || exit 1
# The cache of a test run stays in the test's folder.
export XDG_CACHE_HOME=$work/cache

# 600 records a second apart: channel 1 steps from 100 to 500 mV at 00:05:00, channel 2 stays at
# -200 mV but for 1500 mV at 00:06:57.
python3 "$source_dir/scripts/step_fixture.py" >step.dat

# Refused before any window opens.
expect_status() {
  local want=$1 text=$2
  shift 2
  "$data" "$@" >out 2>err </dev/null
  local got=$?
  [ $got -eq "$want" ] || fail "veltor-data $*: status $got, expected $want"
  grep -qF -- "$text" err || fail "veltor-data $*: stderr lacks '$text': $(cat err)"
}
{ head -5 step.dat; printf 'not a record\r\n'; } >bad.dat
expect_status 1 "veltor-data view: bad.dat:6: not a record" view bad.dat
expect_status 1 "veltor-data view: missing.dat: No such file or directory" view missing.dat
: >empty.dat
expect_status 1 "veltor-data view: empty.dat: no records to show" view empty.dat --no-follow
expect_status 2 "veltor-data view: give one data file" view
expect_status 2 "veltor-data view: give one data file" view step.dat bad.dat
expect_status 2 "--size takes WIDTHxHEIGHT" view step.dat --size 100x100
expect_status 2 "usage: veltor-data view FILE" view step.dat --frobnicate

source "$source_dir/../tools/xvfb.bash"
start_xvfb "$work" || fail "no X server answered"
unset SDL_VIDEODRIVER
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

# start_view ARGS...: the view in the background; sets pid and window.
start_view() {
  shown=${1##*/}  # the file, as the title names it
  "$data" view "$@" >out 2>err &
  pid=$!
  # Its own window: one of the view before may still be on the display a moment after its end.
  wait_window '^veltor-data view: ' 30 "$pid" 2>"$work/window.err" ||
    fail "veltor-data view $*: no window appeared: $(cat "$work/window.err")"
  pointer_off
}
# pointer_off: the pointer off the window, and the window shown without the cursor (its title
# loses the readout): a picture compared or saved next holds no cursor. Without --sync, which
# waits for ever where the pointer is there already.
pointer_off() {
  xdotool mousemove 1279 1023
  title_is "veltor-data view: $shown" "the pointer left the window"
}
# end_key KEY: KEY pressed on the view, which ends at the press, then let go: sent as one, the
# release would find the window gone and stay unsent, and the X server would hold KEY down for the
# next view, which would take it for a press as its window opens.
end_key() {
  xdotool keydown --window "$window" "$1" 2>/dev/null
  for _ in $(seq 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  xdotool keyup "$1"
}
# end_view HOW: waits for the view to end after HOW; it must end with status 0.
end_view() {
  for _ in $(seq 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && fail "$1 did not end the view"
  wait "$pid"
  local status=$?
  pid=
  [ $status -eq 0 ] || fail "status $status after $1, expected 0"
}
# shot FILE: the window as the X server shows it.
shot() { import -window "$window" "$1" 2>/dev/null; }
# pixels_of FILE X0 Y0 X1 Y1: the colours in the rectangle, one hex RGB a line.
pixels_of() {
  convert "$1" -crop "$(($4 - $2 + 1))x$(($5 - $3 + 1))+$2+$3" +repage -depth 8 txt:- |
    grep -o '#[0-9A-F]\{6\}' | tr -d '#' | sort -u
}
# The polls below give a loaded machine 20 s; they end as soon as the window is as expected.
# golden NAME: polls until the window equals tests/data/NAME.png, or writes NAME.actual.png.
golden() {
  local reference=$golden_dir/$1.png
  if [ -n "${VELTOR_UPDATE_GOLDEN:-}" ]; then
    sleep 1
    shot "$reference"
    cp "$reference" "$work/$1.png"
    return
  fi
  local differing=
  for _ in $(seq 200); do
    shot "$work/$1.png"
    differing=$(compare -metric AE "$work/$1.png" "$reference" null: 2>&1) && [ "$differing" = 0 ] && return
    sleep 0.1
  done
  cp "$work/$1.png" "$golden_dir/$1.actual.png"
  fail "$1: $differing pixels differ from $reference (the window is in $golden_dir/$1.actual.png)"
}
# title_holds TEXT [AFTER]: polls until the window's title holds TEXT.
title_holds() {
  for _ in $(seq 200); do
    case "$(xdotool getwindowname "$window")" in *"$1"*) return 0 ;; esac
    sleep 0.1
  done
  fail "${2:+after $2: }the window's title is '$(xdotool getwindowname "$window")', not holding '$1'"
}
# title_is TEXT AFTER: polls until the window's title is TEXT.
title_is() {
  for _ in $(seq 200); do
    [ "$(xdotool getwindowname "$window")" = "$1" ] && return 0
    sleep 0.1
  done
  fail "after $2 the window's title is '$(xdotool getwindowname "$window")', not '$1'"
}
# window_equals FILE WHAT: polls until the window equals the picture FILE.
window_equals() {
  local differing=
  for _ in $(seq 200); do
    shot "$work/now.png"
    differing=$(compare -metric AE "$1" "$work/now.png" null: 2>&1) && [ "$differing" = 0 ] && return 0
    sleep 0.1
  done
  fail "$2: $differing pixels differ between $1 ($(identify -format %wx%h "$1")) and the window ($(identify -format %wx%h "$work/now.png"))"
}
# saved N: polls until s has saved step-view-N.png and said so.
saved() {
  for _ in $(seq 200); do
    [ -s "step-view-$1.png" ] && grep -qx "veltor-data view: the view is saved in step-view-$1.png" out && return 0
    sleep 0.1
  done
  fail "s did not save step-view-$1.png or say where it saved the view: '$(cat out)'"
}

# An 800 x 400 window: the plotting area is columns 78 to 775 and rows 44 to 343, 698 columns
# over 0 to 599 s and 300 rows over -2000 to 2000 mV; channel 2 is drawn in AA0000.
start_view step.dat --size 800x400
eval "$(xdotool getwindowgeometry --shell "$window")"
[ "$WIDTH" -eq 800 ] && [ "$HEIGHT" -eq 400 ] || fail "the window is ${WIDTH}x${HEIGHT}, not 800x400"
golden view_whole
# The spike at 417 s: column 78 + 417 * 698 / 599 = 563, 1500 mV at row 343 - 3500 / 4000 * 300 = 81.
pixels_of "$work/view_whole.png" 562 80 565 83 | grep -qx AA0000 || fail "no spike of channel 2 at 417 s, 1500 mV"
pixels_of "$work/view_whole.png" 440 80 700 83 | grep -vx AA0000 >/dev/null || fail "channel 2 fills the spike's rows"

# The readout under the pointer: column 485 holds the record of 417 s alone.
expected=$(sed -n '418p' step.dat | tr -d '\r%+' | awk '{printf "%s  ch1 %s mV  ch2 %s mV", $1, $2, $3}')
xdotool mousemove --window "$window" 563 200
title_holds "|  $expected" "the pointer at column 563"

# s: the picture shown, without the cursor, saved by the plot's drawing in the current folder.
pointer_off
xdotool key --window "$window" s
saved 1
window_equals step-view-1.png "s"

# Ten notches of the wheel at the spike's column: the span shrinks to 0.8^10 of itself and the
# instant under the pointer stays there, so the spike's peak lies right of the pointer by less
# than what one column of the whole view has become (1 / 0.8^10 = 9.3 columns), not elsewhere.
xdotool mousemove --window "$window" 563 200
xdotool click --repeat 10 --delay 30 4
pointer_off
golden view_zoomed
pixels_of "$work/view_zoomed.png" 563 80 573 83 | grep -qx AA0000 || fail "the zoom moved the spike from the pointer"
pixels_of "$work/view_zoomed.png" 79 78 562 85 | grep -qx AA0000 && fail "the zoomed spike peaks left of the pointer"
xdotool key --window "$window" 0
golden view_whole

# A resize: the picture is drawn again at the new size, the same as s draws it. The view has drawn
# it once the cursor reads a record at column 850, beyond the plotting area of 800 x 400.
xdotool windowsize --sync "$window" 900 500
xdotool mousemove --window "$window" 850 200
title_holds "|  00:09:" "the resize to 900x500, the pointer at column 850"
pointer_off
xdotool key --window "$window" s
saved 2
[ "$(identify -format %wx%h step-view-2.png)" = 900x500 ] || fail "after a resize s saved $(identify -format %wx%h step-view-2.png)"
window_equals step-view-2.png "the window resized to 900x500 and the picture s saved"
end_key q
end_view q

# 298 columns for 600 records: the column of 417 s holds 417 and 418 s, so the readout gives
# channel 2's least and greatest.
start_view step.dat --size 400x320
xdotool mousemove --window "$window" $((78 + 417 * 298 / 599)) 150
title_holds "|  00:06:57 to 00:06:58 (2 records)  ch1 500.00 mV  ch2 -200.00 to 1500.00 mV" "the pointer at 417 s of 400x320"
end_key Escape
end_view Esc

start_view step.dat --size 400x320
python3 "$source_dir/scripts/close_window.py" "$window" || fail "could not ask the window to close"
end_view "closing the window"

# Four channels and a time journal: 5000 records a second apart, each column of the default
# window several of them, so that the readout holds the clock times from first to last (none
# with --no-journal) and four ranges. Drawn along the frame's top, the readout stays within the
# plotting area at the default size and the smallest: the window with the cursor differs from the one without it only there.
python3 - <<'PY'
import math
def fnv(b):
    h = 2166136261
    for c in b:
        h = ((h ^ c) * 16777619) & 0xFFFFFFFF
    return h
lines = []
for t in range(5000):
    v = [1899.99 * math.sin(t / 400.0), -1234.56 + (t % 2500) * 0.987, 1500.0 * math.cos(t / 700.0), -1987.65 + (t * 7919 % 100) * 0.39]
    lines.append("%02d:%02d:%02d" % (t // 3600, t // 60 % 60, t % 60) + "".join(" %%%+.2f" % x if abs(x) >= 1000 else "%+8.2f" % x for x in v))
open("four.dat", "w", newline="").write("".join(l + "\r\n" for l in lines))
open("four.dat.times", "w").write(
    "veltor-times 1\nstart 2026-12-26T23:10:00.000000+01:00 interval 1 channels 4\n"
    "set 1 00:00:00 %08x 2026-12-26T23:10:00.400000+01:00 step 1.000000000\n" % fnv(lines[0].encode()) +
    "end 5000 %08x\n" % fnv(lines[-1].encode()))
PY
# readout_within NAME X: the cursor at column X of the window; the window then and without the
# cursor differ only inside the plotting area, and the first is the golden picture NAME.
readout_within() {
  # Off the window, without --sync: the pointer may be there already.
  xdotool mousemove 1279 1023
  title_is "veltor-data view: $shown" "the pointer left the window"
  eval "$(xdotool getwindowgeometry --shell "$window")"
  shot "$work/bare.png"
  xdotool mousemove --window "$window" "$2" 150
  title_holds "  2026-12-2"
  golden "$1"
  local box
  box=$(convert "$work/$1.png" "$work/bare.png" -compose difference -composite -threshold 0 -format %@ info:)
  local w h x y
  IFS='x+' read -r w h x y <<<"$box"
  [ "$x" -ge 78 ] && [ "$y" -ge 44 ] && [ $((x + w)) -le $((WIDTH - 24)) ] && [ $((y + h)) -le $((HEIGHT - 56)) ] ||
    fail "$1: the cursor and its readout reach $box, outside the plotting area of ${WIDTH}x${HEIGHT}"
}
start_view four.dat
grep -q "time journal" err && fail "the journal of four.dat was not used: $(cat err)"
# Column 658 of the default window holds the records of 2996 to 3000 s, across midnight.
readout_within view_readout_default 736
title_holds "(5 records)  2026-12-26 23:59:5"
title_holds " to 2026-12-27 00:00:0"
readout_within view_readout_right 1170
end_key q
end_view q
# --no-journal: the same column's readout without the clock times, and nothing said of the journal.
start_view four.dat --no-journal
xdotool mousemove --window "$window" 736 150
title_holds "|  00:49:56 to 00:50:00 (5 records)  ch1 " "the pointer at column 658 with --no-journal"
end_key q
end_view q
[ -s err ] && fail "view --no-journal said: $(cat err)"
start_view four.dat --size 320x320
readout_within view_readout_small 200
end_key q
end_view q

echo "view in a window: ok (golden whole and zoomed, readout, s, resize, q, Esc, close, four channels' readout within the frame)"
