#!/bin/bash
# A broker that fails never slows, blocks or ends a run: stopped mid-run and started again (one
# line when the link is lost, one when it is back, messages again within 5 s, the data file the
# same as a run's without MQTT), absent at the start, a host that does not resolve, and one that
# takes the connection and then never reads (the sets keep their time, the drops are counted and
# said, the end waits at most about a second).
# Usage: mqtt_faults.sh BUILD_DIR SOURCE_DIR
set -u
. "$(dirname "$0")/sim.bash" "$1"
. "$(dirname "$0")/monitoring.bash"
for tool in mosquitto mosquitto_sub mosquitto_pub; do
  command -v $tool >/dev/null || { echo "skip: $tool is not installed (tools/setup-debian --test)"; exit 77; }
done
signals=(--conversion-ms 0 --channel 1=noise:150 --channel 2=dc:-2000)

# end_logger PID FD: F1 on the logger fed through descriptor FD, and its end.
end_logger() {
  pid=$1
  eval "exec 3>&$2"
  printf '\033OP' >&3
  end_run "a logger did not end on F1"
  eval "exec $2>&-"
}
# The lines of a logger's stderr that speak of the broker.
link_lines() { grep -c "^veltor: MQTT: $2" "$work/$1.err"; }

# ---- the broker stopped mid-run and started again, beside a run without MQTT
port=$(free_port)
start_broker first "$port"
start_logger reference '1\n1\n2\nY\nreference.dat\nY\n' "${signals[@]}"
exec 5>&3
reference=$pid
start_logger restart '1\n1\n2\nY\nrestart.dat\nY\n' "${signals[@]}" --mqtt "mqtt://127.0.0.1:$port" --name restart
exec 6>&3
restart=$pid
subscribe before "$port" 'veltor/restart/channel/1'
wait_until 10 grep -q '^veltor/restart/channel/1 ' "$work/before.sub" || bad "no message before the broker stops"
stop_pid "$broker"
wait_until 5 grep -q '^veltor: MQTT: lost the link to the broker at 127.0.0.1:'"$port"' (.*); the run goes on, retrying$' \
  "$work/restart.err" || bad "the lost link was not said"
sleep 1
start_broker second "$port"
back=$(date +%s%N)
subscribe after "$port" 'veltor/restart/channel/1'
wait_until 5 grep -q '^veltor/restart/channel/1 ' "$work/after.sub" || bad "no message within 5 s of the broker's start"
echo "messages again $((($(date +%s%N) - back) / 1000000)) ms after the broker started"
wait_until 5 grep -q "^veltor: MQTT: the link to the broker at 127.0.0.1:$port is back$" "$work/restart.err" ||
  bad "the link back was not said"
end_logger "$restart" 6
end_logger "$reference" 5
[ "$(link_lines restart lost)" -eq 1 ] && [ "$(link_lines restart 'the link')" -eq 1 ] ||
  { bad "not one line each for lost and back:"; cat "$work/restart.err"; }
# Whole records only (F1 came in the wait), and the same records as without MQTT.
[ "$(tail -c 2 "$work/restart.dat" | od -An -c | tr -d ' ')" = '\r\n' ] || bad "the data file does not end with a whole record"
n=$(records "$work/restart.dat")
m=$(records "$work/reference.dat")
[ "$n" -ge 4 ] && [ $((n - m)) -le 1 ] && [ $((m - n)) -le 1 ] || bad "$n records with MQTT, $m without"
short=$((n < m ? n : m))
cmp -s <(head -n "$short" "$work/restart.dat") <(head -n "$short" "$work/reference.dat") ||
  bad "the data file with MQTT differs from the one without"

# ---- no broker at the start, then one; a host that does not resolve
port=$(free_port)
start_logger absent '1\n1\n1\nY\nabsent.dat\nY\n' "${signals[@]}" --mqtt "mqtt://127.0.0.1:$port" --name absent
exec 5>&3
absent=$pid
start_logger nowhere '1\n1\n1\nY\nnowhere.dat\nY\n' "${signals[@]}" --mqtt mqtt://no-such-host.invalid --name nowhere
exec 6>&3
nowhere=$pid
wait_until 10 grep -q "^veltor: MQTT: cannot reach the broker at 127.0.0.1:$port (.*); the run goes on, retrying$" \
  "$work/absent.err" || bad "the absent broker was not said"
start_broker late "$port"
subscribe late "$port" 'veltor/absent/channel/1'
wait_until 5 grep -q '^veltor/absent/channel/1 ' "$work/late.sub" || bad "no message within 5 s of the late broker's start"
wait_until 3 grep -q '^veltor: MQTT: cannot reach the broker at no-such-host.invalid:1883 (the host name does not resolve); the run goes on, retrying$' \
  "$work/nowhere.err" || { bad "the host that does not resolve was not said:"; cat "$work/nowhere.err"; }
end_logger "$absent" 5
end_logger "$nowhere" 6
[ "$status" -eq 0 ] || bad "the run to a host that does not resolve ended with status $status"
[ "$(link_lines nowhere 'cannot reach')" -eq 1 ] || bad "the unresolved host was said more than once"
[ "$(link_lines absent 'the link to the broker at 127.0.0.1:'"$port"' is back')" -eq 1 ] || bad "the late broker was not said"

# ---- a broker that takes the connection, accepts it and then never reads again
port=$(free_port)
python3 - "$port" >"$work/stalled.log" 2>&1 <<'PY' &
import socket, sys, time
server = socket.socket()
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
server.bind(("127.0.0.1", int(sys.argv[1])))
server.listen(8)
held = []
while True:
    client, _ = server.accept()
    client.recv(1024)                      # the CONNECT
    client.sendall(b"\x20\x02\x00\x00")    # CONNACK: accepted
    held.append(client)                    # and never read again
PY
helpers+=($!)
wait_until 10 listening "$port" || bad "the stalled broker did not listen"
start_logger steady '1\n1\n2\nY\nsteady.dat\nY\n' "${signals[@]}" --mqtt "mqtt://127.0.0.1:$port" --name steady
exec 5>&3
steady=$pid
start_logger flat '1\n-1\n4\nY\nflat.dat\nY\n' --conversion-ms 0 --mqtt "mqtt://127.0.0.1:$port" --name flat
exec 6>&3
flat=$pid
started=$(date +%s%N)
sleep 3.5
steady_records=$(records "$work/steady.dat")
ended=$(date +%s%N)
end_logger "$flat" 6
echo "F1 to the end, flat out to a broker that never reads: $((($(date +%s%N) - ended) / 1000000)) ms"
[ $((($(date +%s%N) - ended) / 1000000)) -lt 3000 ] || bad "the end waited for the stalled broker"
end_logger "$steady" 5
# Sets at their interval: the first at once, then one a second.
[ "$steady_records" -ge 4 ] || bad "$steady_records sets in 3.5 s at interval 1 beside a stalled broker"
flat_records=$(records "$work/flat.dat")
[ "$flat_records" -ge 3000 ] || bad "only $flat_records sets flat out in 3.5 s beside a stalled broker"
# The kernel's socket buffers take some megabytes first (some 10,000 sets); past them and the
# queue the messages are dropped. A slower build may not get that far: then those left are said.
said='^veltor: MQTT: [0-9]* messages were dropped: the broker could not take them in time$'
[ "$flat_records" -ge 20000 ] ||
  said='^veltor: MQTT: [0-9]* messages were (dropped: the broker could not take them in time|not sent at the end: the broker did not take them within 1000 ms)$'
grep -Eq "$said" "$work/flat.err" || { bad "the messages the broker did not take were not said:"; cat "$work/flat.err"; }
echo "flat out: $flat_records sets; $(grep -o '[0-9]* messages were [a-z ]*' "$work/flat.err" | tr '\n' ' ')"
exit $fail
