# Sourced by the scripts that run veltor-sim as `. sim.bash BUILD_DIR`: `build` and `sim` (skips
# with 77 when it is not built), a scratch directory `work` (removed at the exit, with `pid` and
# `xvfb_pid` killed when set), `bad` to record a failure in `fail`; end_run, the wait for a run
# on a pipe to end, and trace_lines, the port lines at the end of a trace.
build=$(realpath "$1")
sim=$build/veltor-sim
[ -x "$sim" ] || { echo "skip: $sim is not built"; exit 77; }
work=$(mktemp -d)
pid=
xvfb_pid=
trap '[ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null; rm -rf "$work"' EXIT
export SDL_VIDEODRIVER=dummy
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
fail=0
bad() { echo "FAIL: $*"; fail=1; }

# end_run MESSAGE: waits up to 10 s for the program `pid`, fed on descriptor 3, to end; one still
# running is reported with MESSAGE and killed. Sets `status`, clears `pid`, closes descriptor 3.
end_run() {
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && { bad "$1"; kill -9 "$pid"; }
  wait "$pid"
  status=$?
  pid=
  exec 3>&-
}

# trace_lines FILE: the last value the trace gives the data-register lines clk mosi cs strobe d0 d1.
trace_lines() {
  awk '/^[01][a-f]$/ { v[substr($0, 2)] = substr($0, 1, 1) } END { printf "%s%s%s%s%s%s", v["a"], v["b"], v["c"], v["d"], v["e"], v["f"] }' "$1"
}
