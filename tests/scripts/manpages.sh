#!/bin/bash
# The manual pages format without a single groff warning and render through man, and they keep
# up with the programs: they carry the programs' version, veltor-sim(1) documents exactly the
# options that veltor-sim --help lists, veltor-data(1) every option of its commands' usage, and
# veltor(1) lists every exit status the programs use.
# Usage: manpages.sh BUILD_DIR SOURCE_DIR
set -u
build=$1
# SOURCE_DIR is the tests folder under CTest, the repository root when run by hand.
source=$(cd "$2" && pwd)
[ -f "$source/doc/veltor.1" ] || source=$(cd "$2/.." && pwd)
command -v groff >/dev/null || { echo "skip: groff is not installed"; exit 77; }
command -v man >/dev/null || { echo "skip: man is not installed"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0

for page in veltor.1 veltor-sim.1 veltor-data.1; do
  file=$source/doc/$page
  [ -f "$file" ] || { echo "FAIL: $file is missing"; fail=1; continue; }
  groff -ww -man -z "$file" >"$work/groff" 2>&1
  status=$?
  if [ $status -ne 0 ] || [ -s "$work/groff" ]; then
    echo "FAIL: $page: groff -ww -man -z (status $status):"; cat "$work/groff"; fail=1
  fi
  MANWIDTH=80 man --warnings -l "$file" >"$work/rendered" 2>"$work/man"
  status=$?
  if [ $status -ne 0 ] || [ -s "$work/man" ]; then
    echo "FAIL: $page: man -l (status $status):"; cat "$work/man"; fail=1
  fi
  for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" "SEE ALSO"; do
    grep -q "^$section\$" "$work/rendered" || { echo "FAIL: $page: no section $section"; fail=1; }
  done
done

# The version in each page's header is the programs' version.
version=$(sed -nE 's/^project\(veltor VERSION ([0-9.]+).*/\1/p' "$source/CMakeLists.txt")
for page in veltor.1 veltor-sim.1 veltor-data.1; do
  grep -q "^\.TH .* \"veltor $version\" " "$source/doc/$page" ||
    { echo "FAIL: $page: the .TH line does not name veltor $version"; fail=1; }
done

# Options: the page's option list (the .TP items of OPTIONS) against the program's own help.
sim=$build/veltor-sim
if [ -x "$sim" ]; then
  "$sim" --help >"$work/help" 2>&1 || { echo "FAIL: veltor-sim --help failed"; fail=1; }
  grep -oE '^  (-[a-zA-Z], )?--[a-z-]+' "$work/help" | grep -oE -- '--[a-z-]+' | sort -u >"$work/help-options"
  awk '/^\.SH OPTIONS/ { on = 1; next } /^\.SH/ { on = 0 }
       on && previous == ".TP" && $0 ~ /^\.B[IR]? \\-/ { print } { previous = $0 }' \
    "$source/doc/veltor-sim.1" | sed 's/\\-/-/g' | grep -oE -- '--[a-z-]+' | sort -u >"$work/page-options"
  [ -s "$work/help-options" ] || { echo "FAIL: no options found in veltor-sim --help"; fail=1; }
  if ! cmp -s "$work/help-options" "$work/page-options"; then
    echo "FAIL: veltor-sim(1) and veltor-sim --help list different options (< help, > page):"
    diff "$work/help-options" "$work/page-options"; fail=1
  fi
else
  echo "note: $sim is not built; options not compared"
fi

# veltor-data(1) documents every option its commands' usage lines show.
data=$build/veltor-data
if [ -x "$data" ]; then
  for command in plot csv stats; do "$data" "$command" --help; done 2>&1 | grep -oE -- '--[a-z-]+' | sort -u >"$work/data-options"
  awk '/^\.SH OPTIONS/ { on = 1; next } /^\.SH/ { on = 0 }
       on && (previous == ".TP" || previous == ".TQ") && $0 ~ /^\.B[IR]? \\-/ { print } { previous = $0 }' \
    "$source/doc/veltor-data.1" | sed 's/\\-/-/g' | grep -oE -- '--[a-z-]+' | sort -u >"$work/data-page-options"
  [ -s "$work/data-options" ] || { echo "FAIL: no options found in the usage of veltor-data's commands"; fail=1; }
  missing=$(comm -23 "$work/data-options" "$work/data-page-options")
  [ -z "$missing" ] || { echo "FAIL: veltor-data(1) leaves out options its commands take: $missing"; fail=1; }
else
  echo "note: $data is not built; options not compared"
fi

# Exit statuses: every one the programs define has its item in veltor(1)'s EXIT STATUS.
grep -oE 'inline constexpr int [a-zA-Z]+ = [0-9]+;' "$source/platform/Unwind.h" | grep -oE '[0-9]+;$' | tr -d ';' |
  sort -n >"$work/statuses"
[ -s "$work/statuses" ] || { echo "FAIL: no exit statuses found in platform/Unwind.h"; fail=1; }
awk '/^\.SH EXIT STATUS/ { on = 1; next } /^\.SH/ { on = 0 }
     on && previous == ".TP" && $1 == ".B" { print $2 } { previous = $0 }' "$source/doc/veltor.1" |
  sort -n >"$work/page-statuses"
if ! cmp -s "$work/statuses" "$work/page-statuses"; then
  echo "FAIL: veltor(1) EXIT STATUS differs from the statuses the programs use (< code, > page):"
  diff "$work/statuses" "$work/page-statuses"; fail=1
fi

[ $fail -eq 0 ] && echo "manual pages: ok"
exit $fail
