#!/bin/bash
# The service template veltor@.service as installed: under a DESTDIR install with prefix /usr it
# names /usr/bin/veltor and /etc/veltor/INSTANCE.answers, systemd-analyze verify says nothing of
# it and systemd-analyze security --offline gives it an exposure of at most 3.0, with the example
# drop-in that opens the network for MQTT as well; installed under
# another prefix it names that prefix's program and answers. The answers file as the unit feeds
# it: the dialogue's answers one a line, a bad one refused as ever, one missing at the end said.
# Usage: service_unit.sh BUILD_DIR SOURCE_DIR
set -u
. "$(dirname "$0")/sim.bash" "$1"
source=$(cd "$2" && pwd)
[ -f "$source/doc/veltor.1" ] || source=$(cd "$2/.." && pwd)
command -v systemd-analyze >/dev/null || { echo "skip: systemd-analyze (package systemd) is not installed"; exit 77; }
systemd-analyze --help | grep -q -- --offline || { echo "skip: this systemd-analyze has no --offline"; exit 77; }

# ---- a DESTDIR install with prefix /usr, as a package lays it out
root=$work/root
DESTDIR=$root cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1 || { bad "cmake --install:"; cat "$work/install.log"; }
unit=$root/usr/lib/systemd/system/veltor@.service
[ -f "$unit" ] || { bad "veltor@.service is not in /usr/lib/systemd/system"; exit 1; }
grep -qx 'ExecStart=/usr/bin/veltor --no-window --backup=numbered $VELTOR_OPTIONS' "$unit" || bad "ExecStart is not the installed program"
grep -qx 'StandardInput=file:/etc/veltor/%i.answers' "$unit" || bad "the answers are not read from /etc/veltor"
grep -qx 'StateDirectory=veltor/%i' "$unit" || bad "the data are not in /var/lib/veltor/INSTANCE"
[ -x "$root/usr/bin/veltor" ] || bad "the program the unit names is not installed"
[ -f "$root/usr/share/doc/veltor/examples/example.answers" ] || bad "no example answers file"
# The units it depends on come from this machine; its manual page is the one installed.
for u in /lib/systemd/system/* /usr/lib/systemd/system/*; do
  [ -e "$u" ] && [ ! -e "$root/usr/lib/systemd/system/${u##*/}" ] && cp -a "$u" "$root/usr/lib/systemd/system/"
done
MANPATH=$root/usr/share/man systemd-analyze verify --root="$root" veltor@lab1.service >"$work/verify" 2>&1
status=$?
[ $status -eq 0 ] && [ ! -s "$work/verify" ] || { bad "systemd-analyze verify (status $status):"; cat "$work/verify"; }
systemd-analyze security --offline=true --root="$root" veltor@lab1.service >"$work/security" 2>&1
exposure=$(sed -nE 's/.*Overall exposure level for veltor@lab1.service: ([0-9.]+).*/\1/p' "$work/security")
if [ -z "$exposure" ] || ! awk -v e="$exposure" 'BEGIN { exit !(e <= 3.0) }'; then
  bad "exposure '${exposure}', not at most 3.0:"; grep '✗' "$work/security"
fi
echo "exposure: $exposure"
# With the example drop-in for MQTT: the network, and nothing else more.
dropin=$root/etc/systemd/system/veltor@lab1.service.d
mkdir -p "$dropin"
cp "$root/usr/share/doc/veltor/examples/veltor-mqtt.conf" "$dropin/mqtt.conf" || bad "no example drop-in for MQTT"
MANPATH=$root/usr/share/man systemd-analyze verify --root="$root" veltor@lab1.service >"$work/verify-mqtt" 2>&1
status=$?
[ $status -eq 0 ] && [ ! -s "$work/verify-mqtt" ] || { bad "verify with the MQTT drop-in (status $status):"; cat "$work/verify-mqtt"; }
systemd-analyze security --offline=true --root="$root" veltor@lab1.service >"$work/security-mqtt" 2>&1
mqtt_exposure=$(sed -nE 's/.*Overall exposure level for veltor@lab1.service: ([0-9.]+).*/\1/p' "$work/security-mqtt")
if [ -z "$mqtt_exposure" ] || ! awk -v e="$mqtt_exposure" 'BEGIN { exit !(e <= 3.0) }'; then
  bad "exposure with the MQTT drop-in '${mqtt_exposure}', not at most 3.0:"; grep '✗' "$work/security-mqtt"
fi
grep -q 'PrivateNetwork=.*Service has access to the host' "$work/security-mqtt" ||
  grep -q '✗ PrivateNetwork=' "$work/security-mqtt" || bad "the MQTT drop-in does not open the network"
echo "exposure with the MQTT drop-in: $mqtt_exposure"

# ---- another prefix: the paths follow it
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install2.log" 2>&1 || { bad "cmake --install --prefix:"; cat "$work/install2.log"; }
other=$prefix/lib/systemd/system/veltor@.service
grep -qxF "ExecStart=$prefix/bin/veltor --no-window --backup=numbered \$VELTOR_OPTIONS" "$other" ||
  bad "under $prefix ExecStart is not $prefix/bin/veltor"
grep -qxF "StandardInput=file:$prefix/etc/veltor/%i.answers" "$other" || bad "under $prefix the answers are not in $prefix/etc"
MANPATH=$prefix/share/man systemd-analyze verify "$other" >"$work/verify2" 2>&1 ||
  { bad "systemd-analyze verify under $prefix:"; cat "$work/verify2"; }

# ---- the answers file as the unit feeds it, in the data folder
mkdir "$work/data"
answers=$root/usr/share/doc/veltor/examples/example.answers
(cd "$work/data" && exec "$sim" --no-window --backup=numbered --conversion-ms 0 <"$answers" >"$work/run.out" 2>"$work/run.err") &
pid=$!
for _ in $(seq 100); do [ "$({ tr -cd '\n' <"$work/data/run.dat"; } 2>/dev/null | wc -c)" -ge 2 ] && break; sleep 0.1; done
kill -TERM "$pid"
wait "$pid"
status=$?
pid=
[ "$status" -eq 0 ] || { bad "the example answers: status $status"; cat "$work/run.err"; }
[ "$(tr -cd '\n' <"$work/data/run.dat" | wc -c)" -ge 2 ] || bad "the example answers: no records"
# A wrong port answer first: refused and asked again; the last answer missing: said, status 2.
printf '3\n1\n1\n4\nY\n%s\n' "$work/data/short.dat" >"$work/short.answers"
timeout 20 "$sim" --no-window <"$work/short.answers" >"$work/short.out" 2>"$work/short.err"
status=$?
[ "$status" -eq 2 ] || bad "an answer short: status $status, not 2"
grep -qx "WRONG!!!!!! PLEASE TRY AGAIN" "$work/short.out" || bad "the wrong answer was not refused"
grep -qxF "veltor: input ended while the dialogue was waiting for an answer to: PRESS Y TO START N TO ABORT " "$work/short.err" ||
  { bad "the question left unanswered is not named:"; cat "$work/short.err"; }

[ "$fail" -eq 0 ] && echo "service unit: verified, exposure $exposure ($mqtt_exposure for MQTT), paths under each prefix, the answers file read"
exit "$fail"
