#!/bin/bash
# A fresh checkout's first command: ./tools/run --version builds all three programs (veltor,
# veltor-sim and veltor-data, which the README's "Looking at the data" uses) in the checkout's
# own build/ and starts veltor-sim, since no port device is there. The checkout is the tree
# under test as git would give it: its tracked and new files, no build trees.
# Usage: fresh_clone.sh BUILD_DIR SOURCE_DIR
set -u
source=$(cd "$2/.." && pwd)
command -v git >/dev/null || { echo "FAIL: git is not installed"; exit 1; }
if ls /dev/parport* >/dev/null 2>&1; then
  echo "skip: this machine has a parallel port; tools/run would start the logger on it"; exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
mkdir "$work/clone"
(cd "$source" && git ls-files -co --exclude-standard -z | tar --null -T - -cf -) | tar -xf - -C "$work/clone" ||
  { echo "FAIL: the tree could not be copied from $source"; exit 1; }
[ -e "$work/clone/build" ] && { echo "FAIL: the copy holds a build tree"; exit 1; }

(cd "$work/clone" && ./tools/run --version) >"$work/out" 2>"$work/err"
status=$?
[ $status -eq 0 ] || { echo "FAIL: ./tools/run --version: status $status"; tail -n 20 "$work/err"; fail=1; }
grep -qx 'veltor-sim [0-9.]*' "$work/out" || { echo "FAIL: stdout is not veltor-sim's version:"; cat "$work/out"; fail=1; }
for program in veltor veltor-sim veltor-data; do
  [ -x "$work/clone/build/$program" ] || { echo "FAIL: build/$program was not built"; fail=1; continue; }
  "$work/clone/build/$program" --version >/dev/null 2>&1 || { echo "FAIL: build/$program --version failed"; fail=1; }
done
[ $fail -eq 0 ] && echo "fresh checkout: ./tools/run built veltor, veltor-sim and veltor-data"
exit $fail
