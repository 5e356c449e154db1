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

# start_broker TAG PORT [CONFIG LINES...]: mosquitto on 127.0.0.1:PORT with a configuration file
# the test writes ($work/TAG.conf, the extra lines after the listener), its log in $work/TAG.log;
# sets `broker` and waits until it takes connections.
start_broker() {
  local tag=$1 port=$2
  shift 2
  # Started as root, mosquitto would become user mosquitto, who cannot read the scratch folder.
  { echo "listener $port 127.0.0.1"; echo "user $(id -un)"; printf '%s\n' "$@"; } >"$work/$tag.conf"
  grep -q '^allow_anonymous\|^password_file' "$work/$tag.conf" || echo "allow_anonymous true" >>"$work/$tag.conf"
  mosquitto -c "$work/$tag.conf" >>"$work/$tag.log" 2>&1 &
  broker=$!
  helpers+=("$broker")
  wait_until 10 listening "$port" || bad "mosquitto did not listen on port $port: $(tail -n 3 "$work/$tag.log")"
}
listening() { python3 -c 'import socket, sys; socket.create_connection(("127.0.0.1", int(sys.argv[1])), 1).close()' "$1" 2>/dev/null; }

# subscribe TAG PORT TOPIC... [-- mosquitto_sub options]: every message on the topics, "topic
# payload" a line, into $work/TAG.sub; sets `subscriber`, and waits until it is subscribed.
subscribe() {
  local tag=$1 port=$2
  shift 2
  local args=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do args+=(-t "$1"); shift; done
  [ "${1:-}" = -- ] && shift
  : >"$work/$tag.sub"
  mosquitto_sub -h 127.0.0.1 -p "$port" -v -q 1 "${args[@]}" -t "veltor-test/$tag" "$@" >>"$work/$tag.sub" 2>"$work/$tag.suberr" &
  subscriber=$!
  helpers+=("$subscriber")
  # Subscribed once a message of its own comes back.
  local i
  for i in $(seq 100); do
    mosquitto_pub -h 127.0.0.1 -p "$port" -t "veltor-test/$tag" -m ready "$@" 2>/dev/null
    grep -q "^veltor-test/$tag ready" "$work/$tag.sub" && return 0
    sleep 0.05
  done
  bad "the subscriber $tag did not get going: $(cat "$work/$tag.suberr")"
}

# payloads FILE TOPIC: the payloads of TOPIC in a subscriber's file, in order.
payloads() { awk -v t="$2" 'index($0, t " ") == 1 { print substr($0, length(t) + 2) }' "$1"; }
# column FILE N: value N (1 to 4) of every whole record, as the data file holds it without '%' and '+'.
column() { grep $'\r$' "$1" | tr -d '\r%+' | awk -v n="$2" '{ print $(n + 1) }'; }
# has_payloads FILE TOPIC N: at least N messages on TOPIC in a subscriber's file.
has_payloads() { [ "$(payloads "$1" "$2" | wc -l)" -ge "$3" ]; }
