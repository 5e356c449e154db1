# Sourced after sim.bash by the scripts that export readings to the real monitoring programs:
# free_port, wait_until (a poll with a time-out), and stop_pid. The programs they start are ended
# at the exit with the scratch directory: add their ids to `helpers`.
helpers=()
trap '[ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; for h in "${helpers[@]}"; do { kill -9 "$h"; wait "$h"; } 2>/dev/null; done; rm -rf "$work"' EXIT

# A TCP port on 127.0.0.1 that nothing listens on now.
free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# wait_until SECONDS COMMAND...: runs COMMAND every 50 ms until it succeeds; fails after SECONDS.
wait_until() {
  local limit=$1 i
  shift
  for i in $(seq $((limit * 20))); do
    "$@" && return 0
    sleep 0.05
  done
  return 1
}

# stop_pid PID: ends a helper that was started here and waits for it.
stop_pid() {
  kill "$1" 2>/dev/null
  wait "$1" 2>/dev/null
  return 0
}

# Records whole in the data file $1 (lines ending in CR LF); has_records FILE N: at least N.
records() {
  local n
  n=$(grep -c $'\r$' "$1" 2>/dev/null)
  echo "${n:-0}"
}
has_records() { [ "$(records "$1")" -ge "$2" ]; }

# start_logger TAG ANSWERS ARGUMENTS...: veltor-sim started in $work with ARGUMENTS, stdout and
# stderr in $work/TAG.out and $work/TAG.err, the dialogue's ANSWERS (printf's format) written to
# it through a fifo held open on descriptor 3; sets `pid`. end_run ends it.
start_logger() {
  local tag=$1 answers=$2
  shift 2
  rm -f "$work/$tag.in"
  mkfifo "$work/$tag.in"
  (cd "$work" && exec "$sim" "$@" <"$work/$tag.in" >"$work/$tag.out" 2>"$work/$tag.err") &
  pid=$!
  exec 3>"$work/$tag.in"
  printf "$answers" >&3
}
