#!/usr/bin/env bash
# The C++ sources are laid out as .clang-format says: a file that clang-format would change fails,
# with the first lines it would change shown.
set -uo pipefail
cd "${2:?usage: format.sh BUILD_DIR SOURCE_DIR}/.." || exit 1
command -v clang-format >/dev/null || { echo "FAIL: clang-format is not installed (tools/setup-debian --test)"; exit 1; }
mapfile -t files < <(git ls-files '*.cpp' '*.h' 2>/dev/null || find . -name '*.cpp' -o -name '*.h')
[ ${#files[@]} -gt 0 ] || { echo "FAIL: no C++ sources found in $(pwd)"; exit 1; }
out=$(mktemp)
trap 'rm -f "$out"' EXIT
if ! clang-format --dry-run -Werror "${files[@]}" 2>"$out"; then
  head -n 30 "$out"
  echo "FAIL: $(grep -c 'error:' "$out") places are not laid out as .clang-format says; run: clang-format -i FILE"
  exit 1
fi
echo "format: ${#files[@]} files as .clang-format says"
