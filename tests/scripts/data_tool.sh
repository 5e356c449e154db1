#!/usr/bin/env bash
# veltor-data and the replay with the real programs: veltor-sim logs sets back to back (a
# negative interval) until F1 cuts a set short; veltor-data summarises, converts and draws the
# file; veltor-sim replays it into a second file, whose whole records hold the same values in
# the same order, round the first file again and again.
set -u
build=$1
sim=$build/veltor-sim
data=$build/veltor-data
[ -x "$sim" ] && [ -x "$data" ] || exit 77
command -v python3 >/dev/null || { echo "skip: python3 is not installed"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export SDL_VIDEODRIVER=dummy
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
# Logs to file $1 with the board options that follow, sets back to back; F1 after 1.5 s.
log() {
  local file=$1
  shift
  { printf '1\n-1\n4\nY\n%s\nY\n' "$file"; sleep 1.5; printf '\033OP'; } |
    timeout 60 "$sim" --conversion-ms 0 "$@" >"$work/out" 2>"$work/err"
}

log "$work/first.dat" --channel 1=noise:300 --channel 2=dc:1000 --channel 3=sine:900:0.01 --channel 4=dc:-1023
[ $? -eq 0 ] || fail "logging: exit status"
records=$(grep -c $'\r$' "$work/first.dat")
[ "$records" -ge 20 ] || fail "logging: only $records records"

# stats: the records counted, the interval, channel 2's steady value in the "%" form.
"$data" stats "$work/first.dat" >"$work/stats" 2>"$work/stats.err" || fail "stats: exit status $?"
grep -q "^records    $records\$" "$work/stats" || fail "stats: not $records records"
grep -q "^interval   -1 s\$" "$work/stats" || fail "stats: no interval of -1 s"
grep -qE "^2 +[0-9]+ +1000.00 +1000.00 +1000.000 +0.000\$" "$work/stats" || fail "stats: channel 2"

# csv: a header and a row per record; the values are the file's, the clock times its journal's.
"$data" csv "$work/first.dat" -o "$work/first.csv" 2>"$work/csv.err" || fail "csv: exit status $?"
python3 - "$work/first.dat" "$work/first.csv" <<'PY' || fail "csv: rows differ from the records"
import datetime, re, sys
records = [l for l in open(sys.argv[1], "rb").read().split(b"\r\n") if l]
rows = open(sys.argv[2]).read().splitlines()
assert rows[0] == "time,elapsed_s,ch1_mV,ch2_mV,ch3_mV,ch4_mV", rows[0]
times = []
whole = open(sys.argv[1], "rb").read().count(b"\r\n")
for n, (record, row) in enumerate(zip(records, rows[1:])):
    values = record.replace(b"%", b" ").split()[1:]
    cells = row.split(",")
    if n >= whole:  # a record cut by the end of the run has no time; every whole one has its own
        assert cells[0] == "", row
        continue
    times.append(cells[0])
    assert re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d", cells[0]), row
    assert [v.decode().lstrip("+") for v in values] == cells[2:2 + len(values)], (record, row)
# Each within 10 ms of its pulse (time_journal.sh holds them against the trace): of two records a
# few microseconds apart, the second may come out up to twice that before the first.
instants = [datetime.datetime.fromisoformat(t).timestamp() for t in times]
assert all(b > a - 0.020 for a, b in zip(instants, instants[1:])), "the clock times go back"
assert len(rows) - 1 == len(records), (len(rows), len(records))
PY

# plot: a PNG of the size asked for.
"$data" plot "$work/first.dat" -o "$work/first.png" --size 800x450 2>"$work/plot.err" || fail "plot: exit status $?"
file -b "$work/first.png" 2>/dev/null | grep -q "PNG image data, 800 x 450" || fail "plot: not an 800 x 450 PNG"

# The replay, logged again: channel N plays column N. Its first 50 records and the cut one, so
# that the replay goes round many times.
head -n 50 "$work/first.dat" >"$work/short.dat"
tail -c +$(($(stat -c %s "$work/short.dat") + 1)) "$work/first.dat" | head -c 26 >>"$work/short.dat"
log "$work/again.dat" --channel 1=file:"$work/short.dat" --channel 2=file:"$work/short.dat" \
  --channel 3=file:"$work/short.dat" --channel 4=file:"$work/short.dat"
[ $? -eq 0 ] || fail "replay: exit status"
python3 - "$work/short.dat" "$work/again.dat" <<'PY' || fail "replay: the values differ"
import sys
def whole(path):
    lines = open(path, "rb").read().split(b"\r\n")
    return [l.replace(b"%", b" ").split()[1:] for l in lines[:-1]]  # the last piece has no line end
first, again = whole(sys.argv[1]), whole(sys.argv[2])
assert len(first) == 50 and len(again) >= 200, (len(first), len(again))
for i, values in enumerate(again):
    assert values == first[i % len(first)], (i, values, first[i % len(first)])
print(f"replay: {len(again)} records, {len(again) / len(first):.1f} times round the {len(first)} of the file")
PY
# A file that cannot be replayed is refused before the dialogue.
"$sim" --channel 1=file:"$work/none.dat" </dev/null >"$work/out" 2>"$work/err"
status=$?
[ $status -eq 2 ] && grep -q "none.dat: No such file or directory" "$work/err" ||
  fail "a missing replay file: status $status, $(cat "$work/err")"

[ $failures -eq 0 ] && echo "data tool: all cases passed"
exit $((failures > 0))
