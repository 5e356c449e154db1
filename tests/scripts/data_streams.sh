#!/usr/bin/env bash
# veltor-data on what is not a plain file at rest: a pipe and "-" for standard input, a named
# pipe (opened once and read once, never waited on a second time), and a file that another
# program keeps appending to (read up to the size it had at the start, so every command ends).
# What each gives is what the same records give from a plain file of the same name.
# Usage: data_streams.sh BUILD_DIR SOURCE_DIR
set -u
data=$(cd "$1" && pwd)/veltor-data
[ -x "$data" ] || exit 77
command -v python3 >/dev/null || { echo "skip: python3 is not installed"; exit 77; }
work=$(mktemp -d)
appender=
trap '[ -n "$appender" ] && kill "$appender" 2>/dev/null; rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
mkdir "$work/plain" "$work/fifo"
# Two channels, one set a second, with the span's ends away from the first and last record.
python3 - "$work/plain/run.dat" <<'PY'
import sys
with open(sys.argv[1], "wb") as f:
    for i in range(3000):
        t = i if i != 1500 else 5000
        f.write(b"%02d:%02d:%02d %7.2f %7.2f\r\n" % (t // 3600, t // 60 % 60, t % 60, i % 97 - 48, (i * 7) % 300 / 3))
PY
cd "$work/plain" || exit 1
"$data" stats run.dat >"$work/stats.plain" || fail "stats of the plain file: status $?"
"$data" csv run.dat >"$work/csv.plain" || fail "csv of the plain file: status $?"
"$data" plot run.dat -o "$work/plain.png" --size 400x300 || fail "plot of the plain file: status $?"
"$data" plot run.dat -o "$work/plain.svg" --size 400x300 || fail "plot of the plain file: status $?"

# "-": standard input, from a pipe and from a file; stats names it "standard input".
sed 's/^run.dat$/standard input/' "$work/stats.plain" >"$work/stats.stdin"
cat run.dat | timeout 20 "$data" stats - >"$work/stats.pipe" || fail "stats -: status $?"
cmp -s "$work/stats.pipe" "$work/stats.stdin" || fail "stats - from a pipe: $(diff "$work/stats.stdin" "$work/stats.pipe" | head -3)"
timeout 20 "$data" csv - <run.dat >"$work/csv.stdin" || fail "csv - <file: status $?"
cmp -s "$work/csv.stdin" "$work/csv.plain" || fail "csv - from a file differs"
cat run.dat | timeout 20 "$data" csv -o "$work/csv.pipe" - || fail "csv - from a pipe: status $?"
cmp -s "$work/csv.pipe" "$work/csv.plain" || fail "csv - from a pipe differs"
# plot reads a pipe once, into a copy of its own: the drawing is that of a file of the same name.
cp run.dat "standard input"
"$data" plot "standard input" -o "$work/named.svg" --size 400x300 || fail "plot of 'standard input': status $?"
cat run.dat | TMPDIR=$work timeout 20 "$data" plot - -o "$work/pipe.svg" --size 400x300 ||
  fail "plot - from a pipe: status $?"
cmp -s "$work/pipe.svg" "$work/named.svg" || fail "plot - from a pipe differs from the plain file's"
[ -z "$(ls -A "$work" | grep '^veltor-data-')" ] || fail "plot - left its copy in TMPDIR"

# A named pipe: each command opens it once; the writer gives the records once.
cd "$work/fifo" || exit 1
mkfifo run.dat
for command in stats csv plot; do
  cat "$work/plain/run.dat" >run.dat &
  writer=$!
  case $command in
    stats) timeout 20 "$data" stats run.dat >"$work/stats.fifo" ;;
    csv) timeout 20 "$data" csv run.dat >"$work/csv.fifo" ;;
    plot) timeout 20 "$data" plot run.dat -o "$work/fifo.png" --size 400x300 ;;
  esac
  status=$?
  [ $status -eq 0 ] || fail "$command of a named pipe: status $status"
  kill $writer 2>/dev/null
  wait $writer 2>/dev/null
done
cmp -s "$work/stats.fifo" "$work/stats.plain" || fail "stats of a named pipe differs"
cmp -s "$work/csv.fifo" "$work/csv.plain" || fail "csv of a named pipe differs"
cmp -s "$work/fifo.png" "$work/plain.png" || fail "plot of a named pipe differs"

# A file that grows as fast as the disk takes it, its stamps rising: every command ends, and
# reads whole records only.
cp "$work/plain/run.dat" "$work/growing.dat"
python3 - "$work/growing.dat" <<'PY' &
import sys
t = 10000
with open(sys.argv[1], "ab", buffering=0) as f:
    while True:
        chunk = b"".join(b"%02d:%02d:%02d %7.2f %7.2f\r\n" % (h // 3600, h // 60 % 60, h % 60, 1, 2)
                         for h in range(t, t + 20000))
        f.write(chunk)
        t += 20000
PY
appender=$!
for _ in $(seq 100); do [ "$(stat -c %s "$work/growing.dat")" -gt 2000000 ] && break; sleep 0.05; done
timeout 30 "$data" csv "$work/growing.dat" -o "$work/growing.csv" 2>"$work/growing.err" || fail "csv of a growing file: status $?"
timeout 30 "$data" stats "$work/growing.dat" >"$work/growing.stats" || fail "stats of a growing file: status $?"
timeout 30 "$data" plot "$work/growing.dat" -o "$work/growing.png" || fail "plot of a growing file: status $?"
kill $appender
wait $appender 2>/dev/null
appender=
# The file's size when csv opened it may end inside a line: that last record is cut, said so,
# and its whole values kept.
python3 - "$work/growing.csv" "$work/growing.err" <<'PY' || fail "csv of a growing file: a row that is not whole"
import sys
rows = open(sys.argv[1]).read().split("\n")
cut = "the last record is cut" in open(sys.argv[2]).read()
assert rows[-1] == "", "the last row has no line end"
for i, row in enumerate(rows[1:-1]):
    whole = len(row.split(",")) == 3 and row.split(",")[2]
    assert whole or (cut and i == len(rows) - 3 and len(row.split(",")) == 3), row
PY

[ $failures -eq 0 ] && echo "data streams: all cases passed"
exit $((failures > 0))
