#!/bin/bash
# The README's runnable examples, taken from the README itself (each shell block after a line
# "<!-- example -->"), run in order in a scratch folder with the built programs first on PATH:
# every command ends well, every file an example names with -o (and the dialogue's data file) is
# written, and no two examples write one file, so that pasting them in order loses nothing.
# Usage: readme_examples.sh BUILD_DIR SOURCE_DIR
set -u
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
[ -f "$source/README.md" ] || source=$(cd "$2/.." && pwd)
for program in veltor-sim veltor-data; do
  [ -x "$build/$program" ] || { echo "skip: $build/$program is not built"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
awk '/^<!-- example -->$/ { marked = 1; next }
     marked && /^```sh$/ { inside = 1; next }
     inside && /^```$/ { inside = 0; marked = 0; next }
     inside' "$source/README.md" >"$work/examples.sh"
commands=$(grep -cv '^ *$' "$work/examples.sh")
[ "$commands" -ge 5 ] || { echo "FAIL: only $commands example lines found in the README"; exit 1; }
# What they write: each -o, and the file answered in a dialogue piped in.
written=$( { grep -oE -- '-o [^ ]+' "$work/examples.sh" | cut -d' ' -f2
  grep -oE "printf '[^']*'" "$work/examples.sh" | sed 's/\\n/ /g' | grep -oE '[A-Za-z0-9_.-]+\.dat'; })
duplicates=$(echo "$written" | sort | uniq -d)
[ -z "$duplicates" ] || { echo "FAIL: more than one example writes $duplicates"; fail=1; }
mkdir "$work/run"
(cd "$work/run" && env -u DISPLAY -u WAYLAND_DISPLAY PATH="$build:$PATH" timeout 60 bash -e "$work/examples.sh") \
  >"$work/out" 2>"$work/err"
status=$?
[ $status -eq 0 ] || { echo "FAIL: the examples ended with status $status:"; tail -n 20 "$work/err"; fail=1; }
for file in $written; do
  [ -s "$work/run/$file" ] || { echo "FAIL: $file was not written"; fail=1; }
done
grep -q '^records ' "$work/out" || { echo "FAIL: stats gave no records line:"; cat "$work/out"; fail=1; }
[ $fail -eq 0 ] && echo "README examples: ok ($commands lines, $(echo "$written" | wc -w) files written, each once)"
exit $fail
