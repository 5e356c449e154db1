#!/usr/bin/env bash
# Where veltor-data writes, with the real kernel's files: an output that fails (a line that is not
# a record, a full device, a file size limit) leaves what was there as it was, a device stays a
# device and a symbolic link a link, and no temporary file is left behind; the output is never
# the data file itself; standard output that cannot be written is status 1 for every program's
# --help and --version, and for stats and csv.
# Usage: data_output.sh BUILD_DIR SOURCE_DIR
set -u
build=$(cd "$1" && pwd)
data=$build/veltor-data
[ -x "$data" ] || exit 77
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
# expect STATUS TEXT COMMAND...: the command's status, and TEXT in its standard error.
expect() {
  local status=$1 text=$2
  shift 2
  "$@" 2>"$work/said" >"$work/shown"
  local got=$?
  [ $got -eq "$status" ] || fail "$*: status $got, expected $status ($(head -c 300 "$work/said"))"
  grep -qF -- "$text" "$work/said" || fail "$*: '$text' not said: $(head -c 300 "$work/said")"
}
# Nothing of veltor-data's own left in the folder: only the files named.
only() {
  local folder=$1
  shift
  local left
  left=$(cd "$folder" && ls -A | sort | tr '\n' ' ')
  [ "$left" = "$(printf '%s\n' "$@" | sort | tr '\n' ' ')" ] || fail "$folder holds $left, expected $*"
}
cd "$work" || exit 1
printf '00:00:00   +1.00\r\n00:00:01   +2.00\r\n' >good.dat
printf '00:00:00   +1.00\r\nnoise\r\n' >bad.dat
for i in $(seq 0 9999); do printf '%02d:%02d:%02d   +1.00\r\n' $((i / 3600)) $((i / 60 % 60)) $((i % 60)); done >long.dat
mkdir out

# A file that was there stays as it was when the output fails, with its mode.
for picture in old.csv old.png old.svg old.pdf; do
  echo "the old contents" >"out/$picture"
  chmod 640 "out/$picture"
  case $picture in
    *.csv) expect 1 "bad.dat:2: not a record" "$data" csv bad.dat -o "out/$picture" ;;
    *) expect 1 "bad.dat:2: not a record" "$data" plot bad.dat -o "out/$picture" ;;
  esac
  [ "$(cat "out/$picture")" = "the old contents" ] || fail "$picture: the old file was changed"
done
only out old.csv old.png old.svg old.pdf
# Written whole, the file is replaced and keeps its mode; a new one takes the umask's.
"$data" csv good.dat -o out/old.csv || fail "csv over an old file: status $?"
[ "$(head -n 1 out/old.csv)" = "elapsed_s,ch1_mV" ] || fail "csv over an old file: $(head -n 1 out/old.csv)"
[ "$(stat -c %a out/old.csv)" = 640 ] || fail "csv over an old file: mode $(stat -c %a out/old.csv)"
(umask 027 && "$data" plot good.dat -o out/new.png) || fail "plot to a new file: status $?"
[ "$(stat -c %a out/new.png)" = 640 ] || fail "a new picture: mode $(stat -c %a out/new.png), expected 640 from umask 027"
rm out/new.png

# Through a symbolic link: the file it leads to is written, the link stays a link.
echo "the target" >out/target.csv
ln -s target.csv out/link.csv
expect 1 "not a record" "$data" csv bad.dat -o out/link.csv
[ -L out/link.csv ] && [ "$(cat out/target.csv)" = "the target" ] || fail "a failed csv through a link changed it"
"$data" csv good.dat -o out/link.csv || fail "csv through a link: status $?"
[ -L out/link.csv ] && [ "$(head -n 1 out/target.csv)" = "elapsed_s,ch1_mV" ] || fail "csv through a link: not written"
ln -s nowhere.csv out/dangling.csv
expect 1 "a symbolic link that leads nowhere" "$data" csv good.dat -o out/dangling.csv
[ ! -e out/nowhere.csv ] || fail "a link to nothing was followed"
# The longest name a folder holds, and "-" for standard output.
long=$(printf 'n%.0s' $(seq 251)).csv
"$data" csv good.dat -o "out/$long" || fail "csv to a name of 255 bytes: status $?"
[ "$(head -n 1 "out/$long")" = "elapsed_s,ch1_mV" ] || fail "csv to a name of 255 bytes: not written"
rm -f "out/$long"
[ "$("$data" csv good.dat -o - | head -n 1)" = "elapsed_s,ch1_mV" ] || fail "csv -o -: not on standard output"
only out old.csv old.png old.svg old.pdf target.csv link.csv dangling.csv

# A device is written as it is and never removed, whatever goes wrong.
if mknod out/full.csv c 1 7 2>/dev/null && mknod out/null.svg c 1 3; then
  expect 1 "out/full.csv: No space left on device" "$data" csv long.dat -o out/full.csv
  expect 1 "not a record" "$data" plot bad.dat -o out/null.svg
  [ -c out/full.csv ] && [ -c out/null.svg ] || fail "a device given as the output was removed"
  rm out/full.csv out/null.svg
else
  expect 1 "/dev/full: No space left on device" "$data" csv long.dat -o /dev/full
fi
"$data" csv good.dat -o /dev/null || fail "csv -o /dev/null: status $?"
[ -c /dev/null ] || fail "/dev/null is no longer a device"

# A file size limit (SIGXFSZ): the cause and status 1, the old file as it was, nothing left.
echo "the old contents" >out/old.csv
expect 1 "out/old.csv: File too large" bash -c "ulimit -f 8 && exec '$data' csv long.dat -o out/old.csv"
expect 1 "out/big.png: File too large" bash -c "ulimit -f 1 && exec '$data' plot long.dat -o out/big.png --size 2000x2000"
[ "$(cat out/old.csv)" = "the old contents" ] || fail "a file size limit: the old file was changed"
expect 1 "standard output: File too large" bash -c "ulimit -f 8 && exec '$data' csv long.dat >'$work/stdout.csv'"
only out old.csv old.png old.svg old.pdf target.csv link.csv dangling.csv

# The output is never the data file, by any name.
cp good.dat before.dat
ln -s good.dat alias.dat
expect 1 "good.dat is the data file good.dat itself" "$data" csv good.dat -o good.dat
ln -s good.dat alias.svg
expect 1 "alias.svg is the data file good.dat itself" "$data" plot good.dat -o alias.svg
expect 1 "standard output is the data file good.dat itself" bash -c "exec '$data' stats good.dat >>good.dat"
expect 1 "standard output is the data file standard input itself" bash -c "exec '$data' csv - <good.dat >>good.dat"
expect 1 "good.dat is the data file standard input itself" bash -c "exec '$data' csv - -o good.dat <good.dat"
cmp -s good.dat before.dat || fail "the data file was written into"

# Standard output that takes nothing: status 1 with the cause.
for program in veltor veltor-sim veltor-data; do
  [ -x "$build/$program" ] || continue
  for option in --help --version; do
    expect 1 "$program: standard output: No space left on device" bash -c "exec '$build/$program' $option >/dev/full"
  done
done
expect 1 "veltor-data stats: standard output: No space left on device" bash -c "exec '$data' stats good.dat >/dev/full"
expect 1 "veltor-data csv: standard output: No space left on device" bash -c "exec '$data' csv good.dat >/dev/full"
expect 1 "veltor-data plot: standard output: No space left on device" bash -c "exec '$data' plot --help >/dev/full"

[ $failures -eq 0 ] && echo "data output: all cases passed"
exit $((failures > 0))
