#!/bin/bash
# veltor-sim --metrics FILE into node_exporter's text-file collector: node_exporter, started
# here on a free port, serves the veltor_ series with the values of the data file's last record;
# promtool parses the file, and checks the example alert rules, which fire on the series as the
# logger writes them.
# Usage: metrics_export.sh BUILD_DIR SOURCE_DIR
set -u
. "$(dirname "$0")/sim.bash" "$1"
. "$(dirname "$0")/monitoring.bash"
for tool in prometheus-node-exporter promtool curl; do
  command -v $tool >/dev/null || { echo "skip: $tool is not installed (tools/setup-debian --test)"; exit 77; }
done
source_dir=$(realpath "$2/..")
mkdir "$work/textfiles"
prom=$work/textfiles/veltor.prom

# A file that cannot be written is refused before the dialogue, which never starts.
"$sim" --metrics "$work/none/veltor.prom" </dev/null >"$work/refused.out" 2>"$work/refused.err"
status=$?
[ $status -eq 2 ] || bad "a metrics file in a missing folder: status $status"
[ -s "$work/refused.out" ] && bad "the dialogue started: $(head -c 200 "$work/refused.out")"
grep -qx "veltor-sim: --metrics: $work/none/.veltor.prom.tmp: No such file or directory" "$work/refused.err" ||
  bad "a metrics file in a missing folder: $(cat "$work/refused.err")"

# Two channels, one in overrange; a ramp, so every set has values of its own.
start_logger run '1\n1\n2\nY\nrun1.dat\nY\n' --conversion-ms 0 --channel 1=ramp:-400:400:7 --channel 2=dc:-2000 \
  --metrics "$prom" --name 'bench 2'
wait_until 10 has_records "$work/run1.dat" 3 || bad "no third record within 10 s"
printf '\033OP' >&3
end_run "the run did not end on F1"
[ "$status" -eq 0 ] || bad "status $status"

port=$(free_port)
prometheus-node-exporter --web.listen-address=127.0.0.1:"$port" --collector.disable-defaults \
  --collector.textfile --collector.textfile.directory="$work/textfiles" >"$work/exporter.log" 2>&1 &
helpers+=($!)
scrape() { curl -sf "http://127.0.0.1:$port/metrics" >"$work/scraped"; }
wait_until 10 scrape || { bad "node_exporter did not answer on port $port"; cat "$work/exporter.log"; }
grep -q 'node_textfile_scrape_error 0' "$work/scraped" || bad "node_exporter could not read the file: $(grep textfile "$work/scraped")"

# The last record, as node_exporter serves it.
last=$(tail -n 1 "$work/run1.dat" | tr -d '\r%+')
sets=$(records "$work/run1.dat")
read -r _ one two <<<"$last"
sample() { awk -v s="$1 " 'index($0, s) == 1 { print substr($0, length(s) + 1) }' "$work/scraped"; }
for check in "veltor_millivolts{channel=\"1\",logger=\"bench 2\"} $one" \
  "veltor_millivolts{channel=\"2\",logger=\"bench 2\"} $two" \
  "veltor_overrange{channel=\"1\",logger=\"bench 2\"} 0" \
  "veltor_overrange{channel=\"2\",logger=\"bench 2\"} 1" \
  "veltor_sets_total{logger=\"bench 2\"} $sets" \
  "veltor_board_responding{logger=\"bench 2\"} 1" \
  "veltor_interval_seconds{logger=\"bench 2\"} 1"; do
  series=${check% *}
  want=${check##* }
  got=$(sample "$series")
  # node_exporter writes the values in its own way: compare them as numbers.
  awk -v a="$got" -v b="$want" 'BEGIN { exit !(a != "" && a + 0 == b + 0) }' || bad "$series is '$got', the data file says $want"
done
stamp=$(sample 'veltor_last_set_timestamp_seconds{logger="bench 2"}')
awk -v s="$stamp" -v now="$(date +%s)" 'BEGIN { exit !(s > now - 30 && s <= now + 1) }' || bad "the last set's time $stamp is not of the last seconds"
[ "$(ls "$work/textfiles")" = veltor.prom ] || bad "the folder holds $(ls -A "$work/textfiles")"

# promtool parses the file. Its one finding is the unit of the millivolts, which keep the name
# they have on the chart and in the data file; any other finding fails.
promtool check metrics <"$prom" >"$work/lint" 2>&1
lint=$?
[ $lint -eq 0 ] || [ $lint -eq 3 ] || bad "promtool could not parse the file (status $lint): $(cat "$work/lint")"
grep -v '^veltor_millivolts use base unit "volts" instead of "millivolts"$' "$work/lint" | grep . &&
  bad "promtool check metrics found more in the file"

# The example alert rules: valid, and each alert fires on series such as the logger writes.
rules=$source_dir/doc/monitoring/veltor-alerts.yml
promtool check rules "$rules" >"$work/rules.log" 2>&1 || { bad "promtool check rules failed"; cat "$work/rules.log"; }
cp "$rules" "$work/veltor-alerts.yml"
cat >"$work/alerts-test.yml" <<'YAML'
rule_files: [veltor-alerts.yml]
evaluation_interval: 15s
tests:
  - interval: 15s
    input_series:
      # One set every 15 s until 4 min, then none; channel 1 past 500 mV from 2 min on.
      - series: 'veltor_last_set_timestamp_seconds{logger="bench",instance="lab:9100",job="node"}'
        values: '0+15x16 240x40'
      - series: 'veltor_interval_seconds{logger="bench",instance="lab:9100",job="node"}'
        values: '15x56'
      - series: 'veltor_millivolts{logger="bench",channel="1",instance="lab:9100",job="node"}'
        values: '100x8 550x48'
      - series: 'veltor_overrange{logger="bench",channel="2",instance="lab:9100",job="node"}'
        values: '0x4 1x52'
      - series: 'veltor_board_responding{logger="bench",instance="lab:9100",job="node"}'
        values: '1x20 0x36'
    alert_rule_test:
      - eval_time: 1m
        alertname: VeltorChannelAboveThreshold
        exp_alerts: []
      - eval_time: 4m
        alertname: VeltorChannelAboveThreshold
        exp_alerts:
          - exp_labels: {severity: warning, logger: bench, channel: "1", instance: "lab:9100", job: node}
            exp_annotations:
              summary: bench channel 1 is at 550 mV
              description: Channel 1 of the logger bench has been above 500 mV for a minute.
      - eval_time: 4m
        alertname: VeltorOverrange
        exp_alerts:
          - exp_labels: {severity: warning, logger: bench, channel: "2", instance: "lab:9100", job: node}
            exp_annotations:
              summary: bench channel 2 is in overrange
              description: The raw reading of channel 2 is outside the board's linear range.
      - eval_time: 4m
        alertname: VeltorNoSet
        exp_alerts: []
      - eval_time: 10m
        alertname: VeltorNoSet
        exp_alerts:
          - exp_labels: {severity: critical, logger: bench, instance: "lab:9100", job: node}
            exp_annotations:
              summary: bench has taken no set for 6m 0s
              description: The logger bench on lab:9100 has taken no set for three intervals.
      - eval_time: 4m
        alertname: VeltorBoardNotResponding
        exp_alerts: []
      - eval_time: 10m
        alertname: VeltorBoardNotResponding
        exp_alerts:
          - exp_labels: {severity: critical, logger: bench, instance: "lab:9100", job: node}
            exp_annotations:
              summary: The board of bench does not respond
              description: "A conversion never completed: check the cable, the board's power and the LPT answer, then start the logger again."
YAML
(cd "$work" && promtool test rules alerts-test.yml) >"$work/test-rules.log" 2>&1 || {
  bad "the alert rules do not fire as they should"; cat "$work/test-rules.log"; }
exit $fail
