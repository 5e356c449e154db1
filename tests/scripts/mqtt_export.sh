#!/bin/bash
# veltor-sim --mqtt into a real broker (mosquitto, started here on free ports with configuration
# files written here): the channel topics and the state object carry the data file's values set
# by set; availability is online while it runs, offline after a clean end and, as the last will,
# after kill -9; the discovery configs are retained and say what Home Assistant needs; two
# loggers with different names reach one subscriber apart; TLS with a CA and a broker
# certificate made here with openssl, and a user with a password from a file.
# Usage: mqtt_export.sh BUILD_DIR SOURCE_DIR
set -u
. "$(dirname "$0")/sim.bash" "$1"
. "$(dirname "$0")/monitoring.bash"
source_dir=$(realpath "$2/..")
for tool in mosquitto mosquitto_sub mosquitto_pub mosquitto_passwd openssl; do
  command -v $tool >/dev/null || { echo "skip: $tool is not installed (tools/setup-debian --test)"; exit 77; }
done

# ---- bad input: a message before the dialogue, status 2, nothing on stdout, no window asked for
for program in veltor veltor-sim; do
  while IFS='|' read -r message arguments; do
    eval "set -- $arguments"
    env -u DISPLAY -u WAYLAND_DISPLAY timeout 10 "$build/$program" "$@" </dev/null >"$work/bad.out" 2>"$work/bad.err"
    got=$?
    [ $got -eq 2 ] && [ ! -s "$work/bad.out" ] && grep -qxF "$program: ${message//WORK/$work}" "$work/bad.err" ||
      { bad "$program $arguments: status $got, stderr:"; cat "$work/bad.err"; }
  done <<'CASES'
--mqtt: unknown scheme 'ftp' in 'ftp://broker': mqtt:// or mqtts://|--mqtt ftp://broker
--mqtt: 'broker' is not mqtt://[USER@]HOST[:PORT][/PREFIX] or mqtts://...|--mqtt broker
--mqtt: the port in 'mqtt://broker:70000' must be 1 to 65535|--mqtt mqtt://broker:70000
--name 'a/b': the name cannot hold '/'|--name a/b --mqtt mqtt://broker
--name 'a#': the name cannot hold '#'|--name 'a#'
--mqtt-ca: WORK/none.crt: No such file or directory|--mqtt mqtts://broker --mqtt-ca "$work/none.crt"
--mqtt-password-file: WORK/none: No such file or directory|--mqtt mqtt://lab@broker --mqtt-password-file "$work/none"
CASES
done

# Channel 1 Gaussian noise (a value of its own each set), channel 2 in overrange.
signals=(--conversion-ms 0 --channel 1=noise:150 --channel 2=dc:-2000)

# set_by_set SUBSCRIBED DATA PREFIX/NAME CHANNELS: every whole record of DATA is on the channel
# topics and in the state object, in order, and nothing else is.
set_by_set() {
  local sub=$1 data=$2 base=$3 channels=$4 n
  [ "$(records "$data")" -ge 2 ] || bad "$base: fewer than two records in $data"
  for n in $(seq "$channels"); do
    diff <(column "$data" "$n") <(payloads "$sub" "$base/channel/$n") >"$work/diff" ||
      { bad "$base/channel/$n differs from the data file (< file, > broker):"; cat "$work/diff"; }
  done
  python3 - "$data" "$base" "$channels" <(payloads "$sub" "$base/state") <<'PY' || bad "$base/state differs from the data file"
import json, sys, datetime
data, base, channels, states = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
records = [l.rstrip("\r\n").replace("%", " ").split() for l in open(data, newline="") if l.endswith("\r\n")]
objects = [json.loads(l) for l in open(states)]
ok = len(records) == len(objects)
for record, state in zip(records, objects):
    t = datetime.datetime.strptime(state["time"], "%Y-%m-%dT%H:%M:%S.%fZ")
    ok &= abs((datetime.datetime.utcnow() - t).total_seconds()) < 60
    ok &= state["elapsed"] == record[0] and len(state["channels"]) == channels
    for i, c in enumerate(state["channels"]):
        ok &= c["channel"] == i + 1 and c["millivolts"] == float(record[i + 1])
        ok &= c["overrange"] == (abs(float(record[i + 1])) > 999)
    if not ok:
        print("record", record, "state", state)
        break
sys.exit(0 if ok else 1)
PY
}

# ---- one logger, a clean end
port=$(free_port)
start_broker plain "$port"
subscribe values "$port" 'veltor/#' 'homeassistant/#'
start_logger one '1\n1\n2\nY\none.dat\nY\n' "${signals[@]}" --mqtt "mqtt://127.0.0.1:$port" --name 'bench "1"'
wait_until 10 has_records "$work/one.dat" 3 || bad "no third record within 10 s"
# Each set goes out as it is taken, not at the end: the first three are there while it runs.
wait_until 1 has_payloads "$work/values.sub" 'veltor/bench "1"/channel/1' 3 ||
  bad "the sets reach the broker late: $(payloads "$work/values.sub" 'veltor/bench "1"/channel/1' | wc -l) of 3"
printf '\033OP' >&3
end_run "the run did not end on F1"
[ "$status" -eq 0 ] || bad "status $status after F1"
wait_until 5 grep -q '^veltor/bench "1"/availability offline$' "$work/values.sub" || bad "no offline after the clean end"
grep 'MQTT' "$work/one.err" && bad "a run with a broker there said something of it"
set_by_set "$work/values.sub" "$work/one.dat" 'veltor/bench "1"' 2
[ "$(payloads "$work/values.sub" 'veltor/bench "1"/availability' | tr '\n' ' ')" = "online offline " ] ||
  bad "availability was $(payloads "$work/values.sub" 'veltor/bench "1"/availability' | tr '\n' ' ')"

# The discovery configs, as a subscriber that comes later finds them: retained, one per channel.
mosquitto_sub -h 127.0.0.1 -p "$port" -v -t 'homeassistant/#' --retained-only -W 1 >"$work/retained.sub" 2>/dev/null
python3 - "$work/retained.sub" <<'PY' || bad "the discovery configs are not what Home Assistant needs"
import json, sys
configs = {}
for line in open(sys.argv[1]):
    topic, payload = line.rstrip("\n").split(" ", 1)
    configs[topic] = json.loads(payload)
want = {f"homeassistant/sensor/veltor_bench__1__ch{n}/config" for n in (1, 2)}
assert set(configs) == want, f"retained configs: {sorted(configs)}"
for n in (1, 2):
    c = configs[f"homeassistant/sensor/veltor_bench__1__ch{n}/config"]
    assert c["unit_of_measurement"] == "mV" and c["device_class"] == "voltage", c
    assert c["state_class"] == "measurement" and c["unique_id"] == f"veltor_bench__1__ch{n}", c
    assert c["state_topic"] == f'veltor/bench "1"/channel/{n}', c
    assert c["availability_topic"] == 'veltor/bench "1"/availability', c
    assert c["payload_available"] == "online" and c["payload_not_available"] == "offline", c
    assert c["json_attributes_topic"] == 'veltor/bench "1"/state', c
    assert c["device"]["identifiers"] == ["veltor_bench__1_"] and c["device"]["name"] == 'bench "1"', c
PY
# The Home Assistant example names the entities that discovery makes of a logger's object ids
# (Home Assistant turns every other sign into '_'), and the board topic as the logger sends it.
if python3 -c 'import yaml' 2>/dev/null; then
  python3 - "$source_dir/doc/monitoring/home-assistant-automations.yaml" "$work/retained.sub" <<'PY' ||
import json, re, sys, yaml
automations = yaml.safe_load(open(sys.argv[1]))
assert isinstance(automations, list) and len(automations) == 4
for a in automations:
    assert {"id", "alias", "trigger", "action"} <= set(a), a
text = open(sys.argv[1]).read()
# The object ids discovery gives the logger 'bench "1"', turned into entity ids, as the example's
# would be for labpc-lpt1.
ids = [json.loads(l.split(" ", 1)[1])["object_id"] for l in open(sys.argv[2])]
assert sorted(re.sub(r"[^a-z0-9_]", "_", i) for i in ids) == ["veltor_bench__1__ch1", "veltor_bench__1__ch2"], ids
entities = set(re.findall(r"sensor\.([a-z0-9_]+)", text))
assert entities == {f"veltor_labpc_lpt1_ch{n}" for n in (1, 2, 3, 4)}, entities
assert "topic: veltor/labpc-lpt1/board" in text and 'payload: "not responding"' in text
PY
    bad "the Home Assistant example does not fit what the logger sends"
fi
# --mqtt-no-discovery sends none, and the retained configs of channels no longer sampled go.
start_logger again '1\n1\n1\nN\nY\n' "${signals[@]}" --mqtt "mqtt://127.0.0.1:$port" --name 'bench "1"'
wait_until 10 grep -q '"channels":\[{[^}]*}\]}$' "$work/values.sub" || bad "the one-channel run sent no state"
printf '\033OP' >&3
end_run "the one-channel run did not end on F1"
mosquitto_sub -h 127.0.0.1 -p "$port" -t 'homeassistant/#' --retained-only -W 1 -v 2>/dev/null | cut -d' ' -f1 >"$work/left"
[ "$(cat "$work/left")" = "homeassistant/sensor/veltor_bench__1__ch1/config" ] || bad "retained after one channel: $(cat "$work/left")"

# ---- kill -9: the broker sends the last will
subscribe will "$port" 'veltor/+/availability'
start_logger killed '1\n1\n1\nN\nY\n' "${signals[@]}" --mqtt "mqtt://127.0.0.1:$port" --name killed --mqtt-no-discovery
wait_until 10 grep -q '^veltor/killed/availability online$' "$work/will.sub" || bad "no online from the run to kill"
{ kill -9 "$pid"; wait "$pid"; } 2>/dev/null
pid=
exec 3>&-
wait_until 5 grep -q '^veltor/killed/availability offline$' "$work/will.sub" || bad "no last will after kill -9"

# ---- a board that does not respond: said on the board topic, retained, before offline
subscribe stuck "$port" 'veltor/stuck/#'
start_logger stuck '1\n1\n1\nN\nY\n' --stuck --mqtt "mqtt://127.0.0.1:$port" --name stuck --mqtt-no-discovery
end_run "the stuck board's run did not end"
[ "$status" -eq 3 ] || bad "the stuck board's run ended with status $status"
wait_until 5 grep -q '^veltor/stuck/availability offline$' "$work/stuck.sub" || bad "no offline after the stuck board"
[ "$(payloads "$work/stuck.sub" veltor/stuck/board | tr '\n' ' ')" = "responding not responding " ] ||
  bad "the board topic said: $(payloads "$work/stuck.sub" veltor/stuck/board | tr '\n' ' ')"

# ---- two loggers, one subscriber
subscribe both "$port" 'lab/#'
start_logger a '1\n1\n1\nY\na.dat\nY\n' "${signals[@]}" --mqtt "mqtt://127.0.0.1:$port/lab/room1" --name a
pid_a=$pid
exec 4>&3
start_logger b '1\n1\n2\nY\nb.dat\nY\n' --conversion-ms 0 --channel 1=noise:30 --channel 2=dc:250 \
  --mqtt "mqtt://127.0.0.1:$port/lab/room1" --name b
wait_until 10 has_records "$work/a.dat" 3 && wait_until 10 has_records "$work/b.dat" 3 || bad "the two loggers did not log"
printf '\033OP' >&3
end_run "logger b did not end"
exec 3>&4 4>&-
pid=$pid_a
printf '\033OP' >&3
end_run "logger a did not end"
set_by_set "$work/both.sub" "$work/a.dat" lab/room1/a 1
set_by_set "$work/both.sub" "$work/b.dat" lab/room1/b 2
grep -v '^veltor-test/\|^lab/room1/[ab]/' "$work/both.sub" && bad "the subscriber saw other topics"

# ---- TLS with the lab's own CA, a user and a password from a file
tls=$work/tls
mkdir "$tls"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=veltor-test-ca -keyout "$tls/ca.key" -out "$tls/ca.crt" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -keyout "$tls/broker.key" -out "$tls/broker.csr" 2>/dev/null
printf 'subjectAltName = IP:127.0.0.1\n' >"$tls/san.ext"
openssl x509 -req -in "$tls/broker.csr" -CA "$tls/ca.crt" -CAkey "$tls/ca.key" -CAcreateserial -days 2 \
  -extfile "$tls/san.ext" -out "$tls/broker.crt" 2>/dev/null || bad "openssl could not make the broker's certificate"
mosquitto_passwd -b -c "$tls/passwords" lab 'correct horse' 2>/dev/null
printf 'correct horse\n' >"$tls/password"
printf 'wrong\n' >"$tls/wrong"
tls_port=$(free_port)
start_broker tls "$tls_port" "cafile $tls/ca.crt" "certfile $tls/broker.crt" "keyfile $tls/broker.key" \
  "password_file $tls/passwords" "allow_anonymous false"
subscribe secure "$tls_port" 'veltor/#' -- --cafile "$tls/ca.crt" -u lab -P 'correct horse'
start_logger secure '1\n1\n2\nY\nsecure.dat\nY\n' "${signals[@]}" --mqtt "mqtts://lab@127.0.0.1:$tls_port" \
  --mqtt-ca "$tls/ca.crt" --mqtt-password-file "$tls/password" --name secure --mqtt-qos 1
wait_until 10 has_records "$work/secure.dat" 2 || bad "no second record over TLS within 10 s"
# F1 once the broker has taken the connection: a run that ends while its handshake is still going
# on ends at once and tells what it could not send, which a loaded machine can make of this case.
wait_until 10 grep -q '^veltor/secure/availability online$' "$work/secure.sub" || bad "no online over TLS"
printf '\033OP' >&3
end_run "the TLS run did not end on F1"
wait_until 5 grep -q '^veltor/secure/availability offline$' "$work/secure.sub" || bad "no offline over TLS"
set_by_set "$work/secure.sub" "$work/secure.dat" veltor/secure 2
# A wrong password is the broker's refusal, said once; the run goes on and logs.
VELTOR_MQTT_PASSWORD=wrong start_logger refused '1\n1\n1\nY\nrefused.dat\nY\n' "${signals[@]}" \
  --mqtt "mqtts://lab@127.0.0.1:$tls_port" --mqtt-ca "$tls/ca.crt" --name refused
wait_until 10 has_records "$work/refused.dat" 2 || bad "the refused run did not log"
printf '\033OP' >&3
end_run "the refused run did not end on F1"
[ "$status" -eq 0 ] || bad "the refused run ended with status $status"
[ "$(grep -c 'veltor: MQTT: cannot reach the broker at 127.0.0.1:'"$tls_port"' (refused: .*); the run goes on, retrying' \
  "$work/refused.err")" -eq 1 ] || { bad "the refusal was not said once:"; cat "$work/refused.err"; }
exit $fail
