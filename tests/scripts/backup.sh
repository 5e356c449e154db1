#!/bin/bash
# veltor-sim --backup=numbered over two starts on the same file and an F2 by SIGUSR1 in the second:
# three recordings, each whole and as it was, each read by veltor-data stats, the time journal
# beside each where the logger keeps one. A backup that cannot be made (a folder the user cannot
# write) is the disk report with its cause, and the file is not emptied.
# Usage: backup.sh BUILD_DIR SOURCE_DIR
set -u
. "$(dirname "$0")/sim.bash" "$1"
data=$build/veltor-data
dat=$work/run.dat

records() { { tr -cd '\n' <"$dat"; } 2>/dev/null | wc -c; }
records_at_least() {
  for _ in $(seq 100); do [ "$(records)" -ge "$1" ] && return 0; sleep 0.1; done
  return 1
}
# start NAME [RUNNER...]: veltor-sim on run.dat, interval 1, two channels, F1 sent by the caller.
start() {
  local name=$1
  shift
  rm -f "$work/input"
  mkfifo "$work/input"
  "$@" "$sim" --no-window --backup=numbered --conversion-ms 0 <"$work/input" >"$work/$name.out" 2>"$work/$name.err" &
  pid=$!
  exec 3>"$work/input"
  printf '1\n1\n2\nY\n%s\nY\n' "$dat" >&3
}
whole() {  # FILE: every line a record with its CR LF, and veltor-data reads it
  [ -s "$1" ] || { bad "$1 is empty or missing"; return; }
  tr -d '\r' <"$1" | grep -qvE '^[0-9]{2}:[0-9]{2}:[0-9]{2} +[-+%0-9. ]+$' && bad "$1: a line is not a record"
  [ "$(tr -cd '\r' <"$1" | wc -c)" -eq "$(tr -cd '\n' <"$1" | wc -c)" ] || bad "$1: a line without its CR"
  "$data" stats "$1" >"$work/stats" 2>&1 || { bad "veltor-data stats $1 failed:"; cat "$work/stats"; }
}

start first
records_at_least 2 || bad "first start: no records"
printf '\033OP' >&3
end_run "first start: no end on F1"
[ "$status" -eq 0 ] || bad "first start: status $status"
cp "$dat" "$work/first.copy"
[ -e "$dat.times" ] && cp "$dat.times" "$work/first.times.copy"

start second
for _ in $(seq 100); do [ -e "$dat.~1~" ] && break; sleep 0.1; done
records_at_least 3 || bad "second start: no records"
cp "$dat" "$work/second.before"
kill -USR1 "$pid"
for _ in $(seq 50); do [ -e "$dat.~2~" ] && break; sleep 0.1; done
records_at_least 2 || bad "after SIGUSR1: no records"
printf '\033OP' >&3
end_run "second start: no end on F1"
[ "$status" -eq 0 ] || { bad "second start: status $status"; cat "$work/second.err"; }

cmp -s "$dat.~1~" "$work/first.copy" || bad "the first recording is not as it was"
# The second recording holds what it had before SIGUSR1 and at most the set it cut.
[ "$(head -c "$(stat -c %s "$work/second.before")" "$dat.~2~")" = "$(cat "$work/second.before")" ] ||
  bad "the second recording lost records"
for f in "$dat.~1~" "$dat.~2~" "$dat"; do whole "$f"; done
head -c 8 "$dat" | grep -qx "00:00:00" || bad "the third recording does not start at 00:00:00"
[ -e "$dat.~3~" ] && bad "a fourth name was made"
if [ -e "$dat.times" ]; then
  for f in "$dat.~1~" "$dat.~2~"; do [ -s "$f.times" ] || bad "no journal beside $f"; done
  [ -e "$work/first.times.copy" ] && ! cmp -s "$dat.~1~.times" "$work/first.times.copy" &&
    bad "the first recording's journal is not as it was"
fi

# The folder cannot be written: nothing renamed, nothing emptied, the disk report and its cause.
mkdir "$work/ro"
dat=$work/ro/run.dat
cp "$work/first.copy" "$dat"
runner=()
if [ "$(id -u)" -eq 0 ]; then
  # Root writes any folder: the logger runs as nobody, who owns the file but not the folder.
  command -v setpriv >/dev/null || { echo "skip: setpriv is missing"; exit 77; }
  chmod 755 "$work"
  chown nobody "$dat"
  runner=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
chmod 555 "$work/ro"
start readonly "${runner[@]}"
end_run "read-only folder: the run did not end"
[ "$status" -eq 1 ] || bad "read-only folder: status $status, not 1"
cmp -s "$dat" "$work/first.copy" || bad "read-only folder: the file was changed"
grep -q "ERROR ASSOSIATED WITH:" "$work/readonly.out" || bad "read-only folder: no disk report"
grep -qxF "veltor: $dat: cannot keep it as $dat.~1~: Permission denied" "$work/readonly.err" ||
  { bad "read-only folder: the cause is not said:"; cat "$work/readonly.err"; }
chmod 755 "$work/ro"

[ "$fail" -eq 0 ] && echo "backup: three recordings kept whole, a failed rename empties nothing"
exit "$fail"
