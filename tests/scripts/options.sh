#!/bin/bash
# The command lines of the programs follow the conventions Linux users know: -h and --help,
# -V and --version, unambiguous abbreviations, --opt=value and --opt value, `--` ends the
# options; a bad command line gets the program's name, what is wrong and the usage on stderr,
# nothing on stdout, and status 2, without opening a window or starting the dialogue.
# Usage: options.sh BUILD_DIR SOURCE_DIR
set -u
build=$1
for program in veltor veltor-sim; do
  [ -x "$build/$program" ] || { echo "skip: $build/$program is not built"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0

# No display and no input: a command line that starts a run would end at once with status 2
# and "no display", which the checks below tell apart from a refused command line.
run() {  # program arguments...
  local program=$1; shift
  env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER timeout 20 "$build/$program" "$@" \
    </dev/null >"$work/out" 2>"$work/err"
  status=$?
}
expect_shown() {  # program what first-line-of-stdout arguments...
  local program=$1 what=$2 first=$3; shift 3
  run "$program" "$@"
  if [ $status -ne 0 ] || [ "$(head -n1 "$work/out")" != "$first" ] || [ -s "$work/err" ]; then
    echo "FAIL: $program $* should show the $what: status $status, stdout:"; head -n3 "$work/out"
    echo "stderr:"; cat "$work/err"; fail=1
  fi
}
expect_refused() {  # program message arguments...
  local program=$1 message=$2; shift 2
  run "$program" "$@"
  if [ $status -ne 2 ] || [ -s "$work/out" ] || [ "$(head -n1 "$work/err")" != "$program: $message" ] ||
    ! grep -q "^usage: $program" "$work/err"; then
    echo "FAIL: $program $* should be refused with '$program: $message' and the usage: status $status"
    echo "stdout:"; cat "$work/out"; echo "stderr:"; cat "$work/err"; fail=1
  fi
}

version=$("$build/veltor" --version)
for program in veltor veltor-sim; do
  usage=$("$build/$program" --help | head -n1)
  case $usage in "usage: $program "*) ;; *) echo "FAIL: $program --help begins '$usage'"; fail=1 ;; esac
  for help in -h --help --he; do expect_shown $program help "$usage" $help; done
  for v in -V --version --vers; do expect_shown $program version "$program ${version#veltor }" $v; done
  expect_refused $program "unknown option '--bogus'" --bogus
  expect_refused $program "unknown option '-x'" -x
  expect_refused $program "--help takes no value" --help=now
  expect_refused $program "unexpected argument 'run1.dat'" run1.dat
  expect_refused $program "unexpected argument '--help'" -- --help
done
# veltor-data: the same before its command; each command has its own usage and options.
if [ -x "$build/veltor-data" ]; then
  data_usage=$("$build/veltor-data" --help | head -n1)
  case $data_usage in "usage: veltor-data "*) ;; *) echo "FAIL: veltor-data --help begins '$data_usage'"; fail=1 ;; esac
  for help in -h --help --he; do expect_shown veltor-data help "$data_usage" $help; done
  for v in -V --version --vers; do expect_shown veltor-data version "veltor-data ${version#veltor }" $v; done
  expect_refused veltor-data "unknown option '--bogus'" --bogus
  expect_refused veltor-data "unknown option '-x'" -x
  expect_refused veltor-data "--help takes no value" --help=now
  expect_refused veltor-data "unknown command 'run1.dat' (plot, csv, stats or view)" run1.dat
  expect_refused veltor-data "unknown command '--help' (plot, csv, stats or view)" -- --help
  for command in plot csv stats; do
    expect_shown veltor-data "$command help" "$("$build/veltor-data" $command --help | head -n1)" $command -h
    run veltor-data $command --bogus
    [ $status -eq 2 ] && [ "$(head -n1 "$work/err")" = "veltor-data $command: unknown option '--bogus'" ] &&
      grep -q "^usage: veltor-data $command" "$work/err" ||
      { echo "FAIL: veltor-data $command --bogus: status $status"; cat "$work/err"; fail=1; }
  done
fi
# veltor-sim: values after '=' or as the next argument, abbreviated names; --help after good
# options shows the help, a bad value before it is refused.
expect_shown veltor-sim help "$usage" --mains 60 --conv=0 --chan 1=dc:5 --z -3 -h
expect_refused veltor-sim "--mains takes 50 or 60, not '70'" --mai=70 --help
expect_refused veltor-sim "option '--c' is ambiguous: --channel or --conversion-ms" --c 0
expect_refused veltor-sim "--zero needs a value" --zero
# Good options and nothing else start the logger, which then finds no display.
for arguments in "" "--mains=60 --conv 0 --" "--absent --stuck"; do
  # shellcheck disable=SC2086
  run veltor-sim $arguments
  [ $status -eq 2 ] && grep -q "no display" "$work/err" ||
    { echo "FAIL: veltor-sim $arguments did not start the logger: status $status"; cat "$work/err"; fail=1; }
done
run veltor --
[ $status -eq 2 ] && ! grep -q "^usage:" "$work/err" ||
  { echo "FAIL: veltor -- did not start the logger: status $status"; cat "$work/err"; fail=1; }

[ $fail -eq 0 ] && echo "options: ok"
exit $fail
