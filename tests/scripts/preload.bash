# Sourced by the scripts that run the real veltor through its ppdev backend, the kernel's
# /dev/parport0 played by the preload stand-in (tests/preload), as `. preload.bash BUILD_DIR`:
# `exe`, `shim`, `preload` for LD_PRELOAD, a scratch directory `work` removed at the exit, and
# fail MESSAGE, which counts in `failures`. Skips (77) when veltor or the stand-in is not built.
build=${1:?build directory}
exe=$build/veltor
shim=$build/tests/preload/veltor_preload.so
if [ ! -x "$exe" ] || [ ! -f "$shim" ]; then
  echo "skipped: $exe or $shim is not built"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A sanitized build wants its runtime loaded before anything else.
preload=$shim
asan=$(ldd "$exe" | awk '/libasan/ { print $3 }')
[ -n "$asan" ] && preload="$asan:$shim"

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
