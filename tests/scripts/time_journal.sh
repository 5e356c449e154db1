#!/bin/bash
# The time journal of the real veltor-sim: every record's time as veltor-data csv gives it against
# the wall clock of its set pulse in the VCD trace (the dump's date plus the strobe's rising edge),
# within 10 ms, over a run whose conversions make every set late and with an F2 in it, and the same
# for both files copied elsewhere; the clock time of each chart start on stderr; a journal that
# cannot be written (/dev/full, deleted during the run, the trace's name): one report, the data
# file whole, status 2; and another run's journal: not used, no time column.
# Usage: time_journal.sh BUILD_DIR SOURCE_DIR
set -u
. "$(dirname "$0")/sim.bash" "$1"

# records FILE: the whole records in FILE.
records() { [ -f "$1" ] && tr -cd '\n' <"$1" | wc -c || echo 0; }

# wait_records FILE COUNT: polls until FILE holds COUNT records (30 s at most).
wait_records() {
  for _ in $(seq 300); do
    [ "$(records "$1")" -ge "$2" ] && return 0
    sleep 0.1
  done
  bad "$1 never held $2 records"
}

# start NAME [OPTION...]: one channel at interval 1, logged to NAME.dat, answers on descriptor 3.
start() {
  local name=$1
  shift
  rm -f "$work/input"
  mkfifo "$work/input"
  "$sim" --channel 1=dc:12.5 "$@" <"$work/input" >"$work/$name.out" 2>"$work/$name.err" &
  pid=$!
  exec 3>"$work/input"
  printf '1\n1\n1\nY\n%s\nY\n' "$work/$name.dat" >&3
}

# Four conversions of 300 ms make a set last 1.2 s: every set comes later than the interval.
start late --conversion-ms 300 --trace "$work/late.vcd"
wait_records "$work/late.dat" 2
printf '\033[12~' >&3 # F2
wait_records "$work/late.dat" 3
printf '\033OP' >&3
end_run "the late run did not end on F1"
[ "$status" -eq 0 ] || bad "late: exit status $status, not 0"
grep -c '^veltor: the chart started at ' "$work/late.err" | grep -qx 1 &&
  grep -c '^veltor: the chart started again (F2) at ' "$work/late.err" | grep -qx 1 ||
  { bad "late: stderr does not give the two chart starts"; cat "$work/late.err"; }

# The times as veltor-data csv gives them, from the journal; the same for both files copied
# elsewhere together.
data=$build/veltor-data
"$data" csv "$work/late.dat" -o "$work/late.csv" || bad "late: csv's status $?"
mkdir "$work/copy"
cp "$work/late.dat" "$work/late.dat.times" "$work/copy/"
"$data" csv --utc "$work/copy/late.dat" -o "$work/copy.csv" || bad "copy: csv's status $?"
python3 - "$work/late.csv" "$work/late.dat.times" "$work/late.vcd" "$work/late.err" "$work/copy.csv" <<'PY' || bad "late: the journal's times"
import datetime, re, sys
csv, journal, trace, err, copy = (open(p, "rb").read().decode() for p in sys.argv[1:])

def instant(text):  # ISO 8601 with an offset, as nanoseconds since the epoch
    m = re.fullmatch(r"(.{19})(?:\.(\d+))?(Z|[+-]\d\d:\d\d)", text)
    whole = datetime.datetime.fromisoformat(m.group(1) + ("+00:00" if m.group(3) == "Z" else m.group(3)))
    return int(whole.timestamp()) * 10**9 + int((m.group(2) or "0").ljust(9, "0"))

# The set pulses on the wall clock: the strobe (signal d) going high.
date = instant(re.search(r"\$date (\S+) \$end", trace).group(1))
pulses, stamp = [], 0
for line in trace.splitlines():
    if line.startswith("#"):
        stamp = int(line[1:])
    elif line == "1d":
        pulses.append(date + stamp)

lines = journal.splitlines()
assert lines[0] == "veltor-times 1", lines[0]
starts = [l for l in lines if l.startswith("start ")]
assert len(starts) == 1, "one chart start after F2: %r" % starts
chart = instant(starts[0].split()[1])
said = re.search(r"^veltor: the chart started again \(F2\) at (\S+)$", err, re.M).group(1)
assert abs(instant(said) - chart) < 10**6, (said, starts[0])
anchors = [l for l in lines if l.startswith("set ")]
rows = [r.split(",") for r in csv.splitlines()]
assert rows[0][0] == "time", rows[0]
times = [instant(r[0]) for r in rows[1:] if r[0]]
assert len(times) >= 3, "only %d records with a time" % len(times)
# The pulses of the restarted chart, in order; the last may be that of a set F1 cut short.
after = [p for p in pulses if p > chart]
assert len(after) >= len(times), (len(after), len(times))
for k, t in enumerate(times, 1):
    assert abs(t - after[k - 1]) <= 10 * 10**6, "record %d: csv %d, pulse %d" % (k, t, after[k - 1])
copied = [instant(r.split(",")[0]) for r in copy.splitlines()[1:] if r.split(",")[0]]
assert copied == times, "the copies give other times"
assert len(anchors) <= 4, "%d anchor lines for %d records" % (len(anchors), len(records))
PY

# Journals that cannot be written: /dev/full behind the name, and one deleted while the run goes on.
ln -s /dev/full "$work/full.dat.times"
start full --conversion-ms 0
wait_records "$work/full.dat" 2
printf '\033OP' >&3
end_run "the run on /dev/full did not end on F1"
[ "$status" -eq 2 ] || bad "full: exit status $status, not 2"
grep -qx "veltor: the time journal stops: $work/full.dat.times: No space left on device; the data file goes on, its records without clock times" "$work/full.err" ||
  { bad "full: no report of the journal"; cat "$work/full.err"; }
[ "$(grep -c 'time journal' "$work/full.err")" -eq 1 ] || bad "full: the journal reported more than once"
tr -d '\r' <"$work/full.dat" | grep -qvE '^[0-9]{2}:[0-9]{2}:[0-9]{2}  \+12\.50$' && bad "full: a record is not whole"

start deleted --conversion-ms 0 --channel 1=dc:7.25
wait_records "$work/deleted.dat" 2
rm "$work/deleted.dat.times"
wait_records "$work/deleted.dat" 3
printf '\033OP' >&3
end_run "the run with its journal deleted did not end on F1"
[ "$status" -eq 2 ] || bad "deleted: exit status $status, not 2"
grep -qx "veltor: the time journal stops: $work/deleted.dat.times: was deleted while logging; the data file goes on, its records without clock times" "$work/deleted.err" ||
  { bad "deleted: no report of the journal"; cat "$work/deleted.err"; }
[ -e "$work/deleted.dat.times" ] && bad "deleted: the journal came back"
[ "$(records "$work/deleted.dat")" -ge 3 ] || bad "deleted: the data file lost records"

# A named pipe where the journal would go is refused as the data file would be, without waiting
# for a reader.
mkfifo "$work/pipe.dat.times"
start pipe --conversion-ms 0
wait_records "$work/pipe.dat" 2
printf '\033OP' >&3
end_run "the run with a named pipe for its journal did not end on F1"
[ "$status" -eq 2 ] || bad "pipe: exit status $status, not 2"
grep -qx "veltor: the time journal stops: $work/pipe.dat.times: a named pipe cannot be the time journal; the data file goes on, its records without clock times" "$work/pipe.err" ||
  { bad "pipe: the named pipe was not refused"; cat "$work/pipe.err"; }

# The journal's name given to the trace: the journal, not the trace, is refused, by the rules the
# run opens all its files by.
start same --conversion-ms 0 --trace "$work/same.dat.times"
wait_records "$work/same.dat" 2
printf '\033OP' >&3
end_run "the run with the trace as its journal did not end on F1"
[ "$status" -eq 2 ] || bad "same: exit status $status, not 2"
grep -q "^veltor: the time journal stops: $work/same.dat.times: the same file as the trace" "$work/same.err" ||
  { bad "same: the journal was not refused"; cat "$work/same.err"; }
head -c 5 "$work/same.dat.times" | grep -qF '$date' || bad "same: the trace was written over"

# Another run's journal beside a data file: not used, said once, no time column.
cp "$work/late.dat.times" "$work/deleted.dat.times"
"$data" csv "$work/deleted.dat" -o "$work/other.csv" 2>"$work/other.err" || bad "other: csv's status $?"
head -n 1 "$work/other.csv" | grep -qx 'elapsed_s,ch1_mV' || bad "other: $(head -n 1 "$work/other.csv")"
grep -qx "veltor-data csv: $work/deleted.dat.times: it does not belong to this data file (record 1 differs); not used: times are elapsed only" "$work/other.err" ||
  { bad "other: no note of the journal"; cat "$work/other.err"; }
# And the data file on /dev/full: no time from a journal that was never written.
"$data" csv "$work/full.dat" -o "$work/full.csv" 2>"$work/full.csv.err" || bad "full: csv's status $?"
head -n 1 "$work/full.csv" | grep -qx 'elapsed_s,ch1_mV' || bad "full: a time column from /dev/full"

[ -n "${VELTOR_KEEP:-}" ] && cp "$work"/late.dat* "$VELTOR_KEEP"
exit $fail
