#!/usr/bin/env bash
# The rules veltor-sim opens its files by, as root (the case they guard): in a sticky directory
# anybody may write to, another user's symbolic link or file is refused as the data file and as
# the trace, and nothing is written through it; the trace, a replayed file and the data file
# never the same file, by any name (refused before anything is written); F2 creates the data file
# again only where its name still leads to it, and a file put in its place is a disk report,
# never written.
# Usage: file_rules.sh BUILD_DIR SOURCE_DIR
set -u
. "$(dirname "$0")/faults.bash" "$1"
[ "$(id -u)" = 0 ] || { echo "skip: the rules guard a root run; run as root"; exit 77; }
other=$(id -u nobody 2>/dev/null) || { echo "skip: no user nobody"; exit 77; }

# run_piped NAME ANSWERS [OPTIONS...]: veltor-sim on a pipe, the answers, then F1 once it has a
# record in $records (or at once, should it have ended by itself); sets `status`, its stderr in
# $work/NAME.err.
records=
run_piped() {
  local name=$1 answers=$2
  shift 2
  mkfifo "$work/$name.in"
  "$sim" --conversion-ms 0 "$@" <"$work/$name.in" >/dev/null 2>"$work/$name.err" &
  pid=$!
  exec 3>"$work/$name.in"
  printf "$answers" >&3
  for _ in $(seq 200); do
    kill -0 "$pid" 2>/dev/null || break
    [ -n "$records" ] && [ -s "$records" ] && break
    sleep 0.05
  done
  # A subshell: should the logger have ended, the pipe's end kills it, not the script.
  (printf '\033OP' >&3) 2>/dev/null
  end_run "$name: the run did not end"
}
answers() { printf '1\\n1\\n1\\nY\\n%s\\nY\\n' "$1"; }

shared=$work/shared
mkdir -m 1777 "$shared"
printf 'root only\n' >"$work/secret"
chmod 600 "$work/secret"
ln -s "$work/secret" "$shared/link.dat"
chown -h nobody "$shared/link.dat"
printf 'left by another user\n' >"$shared/theirs.dat"
chown nobody "$shared/theirs.dat"

for name in link theirs; do
  file=$shared/$name.dat
  [ $name = link ] && cause="a symbolic link of another user (uid $other)" || cause="a file of another user (uid $other)"
  run_piped "$name-data" "$(answers "$file")"
  [ "$status" = 1 ] || bad "$name as the data file: exit status $status, expected 1"
  grep -qF "veltor: $file: $cause in a directory anybody may write to" "$work/$name-data.err" ||
    { bad "$name as the data file: no message naming the cause"; cat "$work/$name-data.err"; }
  run_piped "$name-trace" "$(answers "$work/$name-trace.dat")" --trace "$file"
  [ "$status" = 2 ] || bad "$name as the trace: exit status $status, expected 2"
  grep -qF "veltor-sim: cannot write the trace: $file: $cause" "$work/$name-trace.err" ||
    { bad "$name as the trace: no message naming the cause"; cat "$work/$name-trace.err"; }
done
[ "$(cat "$work/secret")" = "root only" ] || bad "the file behind another user's link was written"
[ "$(cat "$shared/theirs.dat")" = "left by another user" ] || bad "another user's file was written"
# Root's own link there is followed as ever.
ln -s "$work/own.dat" "$shared/own-link.dat"
records=$work/own.dat run_piped own "$(answers "$shared/own-link.dat")"
[ "$status" = 0 ] || bad "root's own link: exit status $status, expected 0"
check_records "root's own link" "$work/own.dat" 1 cut

# The same file in two roles, by another name too: refused before anything is written.
printf '00:00:00   +1.00\r\n' >"$work/old.dat"
ln "$work/old.dat" "$work/old-again.dat"
run_piped replay-trace "$(answers "$work/new.dat")" --channel 1=file:"$work/old.dat" --trace "$work/old-again.dat"
[ "$status" = 2 ] || bad "the trace as the replayed file: exit status $status, expected 2"
grep -qF "$work/old-again.dat: the same file as --channel 1=file:$work/old.dat" "$work/replay-trace.err" ||
  { bad "the trace as the replayed file: no message"; cat "$work/replay-trace.err"; }
run_piped replay-data "$(answers "$work/old-again.dat")" --channel 1=file:"$work/old.dat"
[ "$status" = 1 ] || bad "the data file as the replayed file: exit status $status, expected 1"
grep -qF "$work/old-again.dat: the same file as --channel 1=file:$work/old.dat" "$work/replay-data.err" ||
  { bad "the data file as the replayed file: no message"; cat "$work/replay-data.err"; }
[ "$(cat "$work/old.dat")" = $'00:00:00   +1.00\r' ] || bad "the replayed file was written"
run_piped trace-data "$(answers "$work/run.vcd")" --trace "$work/run.vcd"
[ "$status" = 1 ] || bad "the data file as the trace: exit status $status, expected 1"
grep -qF "$work/run.vcd: the same file as the trace (--trace)" "$work/trace-data.err" ||
  { bad "the data file as the trace: no message"; cat "$work/trace-data.err"; }
head -c 5 "$work/run.vcd" | grep -qF '$date' || bad "the data file named as the trace wrote into the trace"

# F2 after another file was put under the data file's name: a disk report naming the cause,
# and the other file as it was; after the name was removed, F2 creates it anew. Sets 30 s apart,
# so that F2 comes before the next set, which would find the file gone (a report of its own),
# however busy the machine.
for case in replaced removed; do
  start_pty "f2-$case" "$sim" --conversion-ms 0
  wait_text "f2-$case" "LPT2" || bad "F2 $case: no first question"
  keys "f2-$case" "1\r30\r1\rY\r$work/f2-$case.dat\rY\r"
  wait_file "$work/f2-$case.dat" || bad "F2 $case: no records"
  if [ $case = replaced ]; then
    printf 'another file\n' >"$work/another.dat"
    mv "$work/another.dat" "$work/f2-$case.dat"
  else
    rm "$work/f2-$case.dat"
  fi
  keys "f2-$case" '\033[12~'
  if [ $case = removed ]; then
    wait_file "$work/f2-$case.dat" || bad "F2 after the name was removed: no new file"
    keys "f2-$case" '\033OP'
  fi
  end_pty "f2-$case"
  if [ $case = replaced ]; then
    [ "$status" = 1 ] || bad "F2 onto another file: exit status $status, expected 1"
    grep -qaF "leads to another file than the one this run created" "$work/f2-$case/transcript" ||
      bad "F2 onto another file: no message naming the cause"
    [ "$(cat "$work/f2-$case.dat")" = "another file" ] || bad "F2 wrote into another file"
  else
    [ "$status" = 0 ] || bad "F2 after the name was removed: exit status $status, expected 0"
    check_records "F2 after the name was removed" "$work/f2-$case.dat" 1 cut
  fi
done

[ $fail -eq 0 ] && echo "file rules: ok"
exit $fail
