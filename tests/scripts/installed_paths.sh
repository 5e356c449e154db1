#!/bin/bash
# `cmake --install` under a DESTDIR with the prefix /usr/local, as a user installs from a clone:
# every path that the installed README and manual pages name below the prefix is in the tree, each
# of the README's links leads to an installed file, and none names the package's /usr instead.
# Usage: installed_paths.sh BUILD_DIR SOURCE_DIR
set -u
build=$(cd "$1" && pwd)
[ -x "$build/veltor" ] || { echo "skip: $build/veltor is not built"; exit 77; }
. "$(dirname "$0")/named_paths.bash"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
if ! DESTDIR=$work/root cmake --install "$build" --prefix /usr/local >"$work/install.log" 2>&1; then
  echo "FAIL: cmake --install:"; cat "$work/install.log"; exit 1
fi
check_named_paths "$work/root" /usr/local
[ "$named" -ge 10 ] || { echo "FAIL: only $named paths named below /usr/local: the check found too little"; fail=1; }
[ $fail -eq 0 ] && echo "installed paths: ok ($named paths and links named below /usr/local, each installed)"
exit $fail
