#!/bin/bash
# veltor-data view in the terminal, on a real pseudo-terminal (pty_run.py) read back through a
# terminal emulator (pty_screen.py): the fixture of view_window.sh (a step on channel 1, a
# one-record spike on channel 2) drawn in braille equals its golden text at 80 x 24 with colours
# off (NO_COLOR), and in the channels' colours when the terminal has them (24-bit and the 256);
# the cursor's readout holds the file's values; + zooms around the cursor, an arrow pans, 2 hides
# a channel, y and Y fit the axis and give the board's range back, a resize draws again at the
# new size (and says when it is too small), the mouse's wheel zooms and a click places the
# cursor, a followed file shows its new records and starts again when emptied, a control byte in
# the file's name is shown escaped. Every end (q, Esc, Ctrl+C, SIGTERM, SIGHUP, the
# terminal's master closed) gives the terminal back: its mode as before, the alternate screen
# left, the cursor shown. Without a display the view comes to the terminal on its own, and with
# neither a display nor a terminal it is an error, status 1.
# Usage: view_terminal.sh BUILD_DIR SOURCE_DIR   (VELTOR_UPDATE_GOLDEN=1 writes the reference)
set -u
build=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
data=$build/veltor-data
scripts=$source_dir/scripts
[ -x "$data" ] || { echo "skip: $data is not built"; exit 77; }
# A Python that has the terminal emulator (Debian's python3-pyte).
python=
for candidate in python3 /usr/bin/python3; do
  command -v "$candidate" >/dev/null && "$candidate" -c 'import pyte' 2>/dev/null && { python=$candidate; break; }
done
[ -n "$python" ] || { echo "FAIL: no python3 with pyte (python3-pyte, tools/setup-debian --test)"; exit 1; }

work=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; [ -n "${run:-}" ] && [ -s "$work/$run/screen" ] && cat "$work/$run/screen"; exit 1; }
cd "$work" || exit 1
export XDG_CACHE_HOME=$work/cache
unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER
export LC_ALL=C.UTF-8
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

# As view_window.sh: 600 records a second apart, channel 1 from 100 to 500 mV at 00:05:00,
# channel 2 at -200 mV but for 1500 mV at 00:06:57.
"$python" "$source_dir/scripts/step_fixture.py" >step.dat

# start NAME [ENV=VALUE...] -- ARGS...: the view on a new terminal of $columns x $rows, its files
# in $work/NAME; waits until it runs.
columns=80 rows=24
start() {
  run=$1
  shift
  local environment=()
  while [ "$1" != -- ]; do environment+=("$1"); shift; done
  shift
  mkdir -p "$work/$run"
  env PTY_SIZE=${columns}x$rows TERM=xterm "${environment[@]}" \
    "$python" "$scripts/pty_run.py" "$work/$run" "$data" view "$@" &
  pid=
  for _ in $(seq 200); do [ -s "$work/$run/pid" ] && pid=$(cat "$work/$run/pid") && break; sleep 0.05; done
  [ -n "$pid" ] || fail "$run: the view did not start"
}
keys() { timeout 10 bash -c 'printf "$0" >"$1"' "$1" "$work/$run/keys" || fail "$run: keys not typed"; }
# screen [OFFSET]: what the terminal shows now, into $work/$run/screen.
screen() { "$python" "$scripts/pty_screen.py" "$work/$run/transcript" "$columns" "$rows" "${1:-0}" >"$work/$run/screen"; }
# shows PATTERN [OFFSET]: polls (10 s) until a line of the screen matches the extended regex.
shows() {
  for _ in $(seq 100); do
    screen "${2:-0}"
    grep -qE -- "$1" "$work/$run/screen" && return 0
    sleep 0.1
  done
  fail "$run: the screen never showed /$1/"
}
lacks() { ! grep -qE -- "$1" "$work/$run/screen" || fail "$run: the screen still shows /$1/"; }
readout() { tail -n 1 "$work/$run/screen"; }
# The readout's first and last time, in seconds.
seconds_of() { sed -E "s/$1/\\1 \\2 \\3/" | awk '{print $1 * 3600 + $2 * 60 + $3}'; }
readout_start() { readout | seconds_of '^(..):(..):(..).*'; }
readout_end() { readout | seconds_of '^.{8} to (..):(..):(..).*'; }
# ended HOW: the view is gone within 10 s.
ended() {
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && fail "$run: $1 did not end the view"
  pid=
}
# restored HOW: status 0, the mode as before, the alternate screen left, the mouse reports off and
# the cursor shown after the last time they were taken.
restored() {
  ended "$1"
  for _ in $(seq 100); do [ -s "$work/$run/status" ] && break; sleep 0.1; done
  [ "$(cat "$work/$run/status")" = 0 ] || fail "$run: status $(cat "$work/$run/status") after $1, expected 0"
  [ "$(sed -n 1p "$work/$run/modes")" = "$(sed -n 2p "$work/$run/modes")" ] || fail "$run: the terminal's mode differs after $1"
  "$python" - "$work/$run/transcript" "$1" <<'PY' || fail "$run: the terminal was not given back after $1"
import sys
t = open(sys.argv[1], "rb").read()
for taken, given in ((b"\x1b[?1049h", b"\x1b[?1049l"), (b"\x1b[?25l", b"\x1b[?25h"), (b"\x1b[?1000h", b"\x1b[?1000l")):
    if taken not in t or t.rfind(given) < t.rfind(taken):
        sys.exit("%s: %r not followed by %r" % (sys.argv[2], taken, given))
PY
}

# The golden text: the whole file at 80 x 24, no colours.
start golden NO_COLOR=1 -- --terminal step.dat
shows '^ +0 +100 +200 +300 +400 +500$'
shows '^\+ - zoom'
reference=$source_dir/data/view_terminal.txt
if [ -n "${VELTOR_UPDATE_GOLDEN:-}" ]; then
  cp "$work/$run/screen" "$reference"
else
  diff -u "$reference" "$work/$run/screen" >"$work/diff" || { cat "$work/diff"; fail "the screen differs from $reference"; }
fi
grep -q $'\x1b\[38' "$work/$run/transcript" && fail "colours written with NO_COLOR set"
# The spike: on the whole file's 73 cells (146 dot columns over 0 to 599 s) 417 s is dot column 101,
# cell 50 (the frame's column 56); 1500 mV is dot row 9 of 76 over 2000 to -2000 mV, row 2 + 1.
spike_column=56 spike_row=3
"$python" "$scripts/pty_screen.py" "$work/$run/transcript" $columns $rows 0 --cell $spike_column $spike_row |
  grep -qE '^U\+28([1-9A-F][0-9A-F]|0[1-9A-F]) ' || fail "no dots of the spike at column $spike_column, row $spike_row"

# The cursor's readout: > puts it in the middle (cell 36), each > a cell on; at the spike's cell
# the readout gives the records the cell holds, as the file has them.
keys '>'
shows '^00:0[0-9]:[0-9]{2} to '
keys "$(printf '>%.0s' $(seq 14))"
shows '^00:06:5[0-9] to 00:0[67]:[0-9]{2} \([0-9]+ records\)  ch1 500.00 mV  ch2 -200.00 to 1500.00 mV'
# The readout's records against the file's: their count and each channel's least and greatest.
check_readout() {
  readout | "$python" -c '
import re, sys
line = sys.stdin.read()
m = re.match(r"(\d+):(\d+):(\d+)(?: to (\d+):(\d+):(\d+))?(?: \((\d+) records\))?((?:  ch\d \S+(?: to \S+)? mV)+)", line)
if not m:
    sys.exit("not a readout of records: " + line)
low = int(m[1]) * 3600 + int(m[2]) * 60 + int(m[3])
high = int(m[4]) * 3600 + int(m[5]) * 60 + int(m[6]) if m[4] else low
rows = [l.split() for l in open("step.dat")]
held = [r for r in rows if low <= sum(int(p) * f for p, f in zip(r[0].split(":"), (3600, 60, 1))) <= high]
if len(held) != int(m[7] or 1):
    sys.exit("%d records from %d to %d s in the file, the readout says %s" % (len(held), low, high, m[7] or 1))
for channel, lo, hi in re.findall(r"ch(\d) (\S+)(?: to (\S+))? mV", m[8]):
    values = [float(r[int(channel)].strip("%")) for r in held]
    if (min(values), max(values)) != (float(lo), float(hi or lo)):
        sys.exit("ch%s: the file holds %s to %s there, the readout %s to %s" % (channel, min(values), max(values), lo, hi or lo))
' || fail "the readout does not hold the file's values: $(readout)"
}
check_readout

# Zoomed around the cursor ten times (the span 0.8^10 of 599 s, 64 s): the cursor's instant
# stays, so its cell holds a record of those it held, the spike lies right of it by less than
# what its cell has become (1 / 0.8^10 = 9.3 cells), and the time axis runs over a minute.
held_from=$(readout_start) held_to=$(readout_end)
keys '++++++++++'
shows '^ +(3[5-9][0-9]|4[0-6][0-9])( +[34][0-9]{2})+ *$'
shows '^00:06:[0-9]{2}  ch1 500.00 mV  ch2 -200.00 mV$'
[ "$(readout_start)" -ge "$held_from" ] && [ "$(readout_start)" -le "$held_to" ] ||
  fail "the zoom moved the cursor's instant out of $held_from to $held_to s: $(readout)"
check_readout
peak=$(sed -n 4p "$work/$run/screen" | "$python" -c '
import sys
line = sys.stdin.read()
print(next((i for i, c in enumerate(line) if 0x2800 < ord(c) <= 0x28FF), -1))')
[ "$peak" -ge $spike_column ] && [ "$peak" -le $((spike_column + 10)) ] ||
  fail "the zoomed spike peaks at column $peak, not within 10 columns right of the cursor's $spike_column"
before=$(readout_start)
# Left pans a tenth of the span back: the cursor's cell is some 6 s earlier.
keys '\033[D'
for _ in $(seq 100); do screen; [ "$(readout_start)" != "$before" ] && break; sleep 0.1; done
shift_s=$((before - $(readout_start)))
[ $shift_s -ge 5 ] && [ $shift_s -le 8 ] || fail "Left moved the cursor's instant by $shift_s s, not a tenth of 64 s"
check_readout
# Shift+Right moves the cursor a cell; 2 hides channel 2, from the legend, the readout and the picture.
keys '\033[1;2C'
for _ in $(seq 100); do screen; [ "$(readout_start)" -gt "$((before - shift_s))" ] && break; sleep 0.1; done
[ "$(readout_start)" -gt "$((before - shift_s))" ] || fail "Shift+Right did not move the cursor: $(readout)"
keys 0
shows '^ +0 +100 +200 +300 +400 +500$'
keys 2
shows '━━ ch1 *$'
lacks 'ch2'
sed -n 2,5p "$work/$run/screen" | "$python" -c 'import sys; sys.exit(any(0x2800 < ord(c) <= 0x28FF for c in sys.stdin.read()))' ||
  fail "channel 2's spike is still drawn"
# y fits the millivolt axis to channel 1 alone (100 to 500 mV), Y gives back the board's range.
keys y
shows '^ *450┤'
lacks '2000┤'
grep -qE '^ *100┤' "$work/$run/screen" || fail "y did not fit the axis to 100 to 500 mV"
keys Y
shows '^ 2000┤'
keys 2
shows '━━ ch2 *$'

# A resize: drawn again at 100 x 30, the time axis on its row and the legend at the right end.
offset=$(stat -c %s "$work/$run/transcript")
echo "size 100 30" >"$work/$run/control"
columns=100 rows=30
shows '^ +└' "$offset"
[ "$(grep -n '└' "$work/$run/screen" | cut -d: -f1)" = 27 ] || fail "after the resize the time axis is not on row 27 of 30"
sed -n 1p "$work/$run/screen" | grep -qE '━━ ch2$' || fail "after the resize the legend does not end the first row"
[ "$(sed -n 27p "$work/$run/screen" | wc -m)" = 100 ] || fail "after the resize the time axis does not reach column 99"
# Too small a terminal says so, and one large enough again has the view back.
offset=$(stat -c %s "$work/$run/transcript")
echo "size 30 8" >"$work/$run/control"
columns=30 rows=8
shows '^The terminal is too small' "$offset"
offset=$(stat -c %s "$work/$run/transcript")
echo "size 80 24" >"$work/$run/control"
columns=80 rows=24
shows '^ +0 +100 +200 +300 +400 +500$' "$offset"
keys q
restored q

# The channels' colours where the terminal has them: 24-bit, channel 2's spike in AA0000 and
# channel 1 in FFFF55, the chart's; the 256 colours, the nearest of the cube (124, 227).
start colour TERM=xterm-256color COLORTERM=truecolor -- --terminal step.dat
shows '^\+ - zoom'
cell() { "$python" "$scripts/pty_screen.py" "$work/$run/transcript" $columns $rows 0 --cell "$1" "$2"; }
cell $spike_column $spike_row | grep -q ' aa0000 ' || fail "the spike is not in channel 2's colour: $(cell $spike_column $spike_row)"
legend=$(grep -o '━━ ch1' "$work/$run/screen" | head -1)
[ -n "$legend" ] || fail "no legend of channel 1"
ch1_column=$(($(sed -n 1p "$work/$run/screen" | sed 's/━━ ch1.*//' | wc -m) - 1))
cell $ch1_column 0 | grep -q ' ffff55 ' || fail "the legend of channel 1 is not in its colour: $(cell $ch1_column 0)"
keys q
restored q
start palette TERM=xterm-256color -- --terminal step.dat
shows '^\+ - zoom'
grep -qa $'\x1b\[38;5;124m' "$work/$run/transcript" || fail "no 256-colour escape of channel 2"
grep -qa $'\x1b\[38;2' "$work/$run/transcript" && fail "24-bit colours without COLORTERM"
keys '\033'
restored Esc

# Every other end gives the terminal back. A file's name that holds an escape sequence reaches
# the terminal as text, never as the sequence.
cp step.dat $'red\e[31m.dat'
start ctrl_c -- --terminal $'red\e[31m.dat'
shows '^\+ - zoom'
grep -qF 'red\x1B[31m.dat' "$work/$run/screen" || fail "the file's name is not shown escaped: $(head -1 "$work/$run/screen")"
grep -qaF $'red\e[31m' "$work/$run/transcript" && fail "the escape sequence in the file's name reached the terminal"
keys '\003'
restored Ctrl+C
for signal in TERM HUP; do
  start "sig$signal" -- --terminal step.dat
  shows '^\+ - zoom'
  kill -$signal "$pid"
  restored "SIG$signal"
done
# The connection lost: the terminal's master closed. Nobody is left to see the terminal: the view
# must end, not hang.
start hangup -- --terminal step.dat
shows '^\+ - zoom'
echo hangup >"$work/$run/control"
ended "the lost terminal"

# No display: the terminal on its own. xterm's mouse reports: ten notches of the wheel at the
# spike's column zoom around it, a click there puts the cursor on it.
start automatic -- step.dat
shows '^ +0 +100 +200 +300 +400 +500$'
wheel=$(printf '\\033[<64;%d;10M' $((spike_column + 1)))
keys "$(for _ in $(seq 10); do printf '%s' "$wheel"; done)"
shows '^ +(3[5-9][0-9]|4[0-6][0-9])( +[34][0-9]{2})+ *$'
keys "$(printf '\\033[<0;%d;10M\\033[<0;%d;10m' $((spike_column + 1)) $((spike_column + 1)))"
shows '^00:06:(4[6-9]|5[0-9])'
check_readout
keys q
restored "q (chosen without a display)"

# A followed file: records added show within a second, the whole view moving with the end; a
# file emptied and written again is shown from its new start.
head -n 100 step.dat >grow.dat
start follow NO_COLOR=1 -- --terminal --follow grow.dat
shows '^ +0 +20 +40 +60 +80$'
sed -n 101,300p step.dat >>grow.dat
shows '^ +0 +50 +100 +150 +200 +250$'
: >grow.dat
sed -n 1,40p step.dat | sed 's/^00:00/00:10/' >grow.dat
shows '^ +600 +605 +610 +615 +620 +625 +630 +635$'
keys q
restored "q (following a file)"

# Neither a display nor a terminal: an error.
"$data" view step.dat </dev/null >out 2>err
status=$?
[ $status -eq 1 ] || fail "no display and no terminal: status $status, expected 1"
grep -q '^veltor-data view: no window can be opened (no display) and standard input and output are not a terminal' err ||
  fail "no display and no terminal: $(cat err)"
"$data" view --terminal step.dat </dev/null >out 2>err
[ $? -eq 1 ] && grep -q 'not a terminal' err || fail "--terminal without a terminal: $(cat err)"

echo "view in a terminal: ok (golden text, colours, readout, zoom, pan, channels, resize, mouse, follow, six ends," \
  "automatic choice)"
