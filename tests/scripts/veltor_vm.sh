#!/usr/bin/env bash
# The real veltor executable on the kernel's own parallel-port drivers (parport, parport_pc,
# ppdev, lp) in a virtual PC with emulated ISA ports (tests/vm/guest_vm.bash), every port access
# checked as the host saw it (tests/vm/board_traffic.py): ppdev and direct port I/O, LPT1 and
# LPT2, a port off the standard addresses, and the refusals (port held by lp, no permission, no
# port), and the set-up check (veltor --check) on a port with no board through ppdev and by
# direct port I/O, held by lp and refused; two loggers and a check on one port by direct port
# I/O, the later ones refused by the first one's lock.
#
# The emulated port's status register reads 0xD8 throughout: the board's data line rests high, so
# every byte received is 0xFF and every reading -1; conversions are complete at the first read;
# the mains line is low, so the board is set for 60 Hz; every value is +0.00 mV.
# Usage: veltor_vm.sh BUILD_DIR TESTS_SOURCE_DIR
set -u
build=${1:?build directory}
tests=${2:?the tests source directory}
exe=$build/veltor
if [ ! -x "$exe" ]; then
  echo "skipped: $exe is not built"
  exit 77
fi
# shellcheck source=../vm/guest_vm.bash
source "$tests/vm/guest_vm.bash"
vm_prepare "$build/guest-vm" "$exe"
prepared=$?
[ "$prepared" -eq 0 ] || exit "$prepared"
echo "guest: $vm_accel"

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

modules='insmod /lib/modules/parport.ko; insmod /lib/modules/parport_pc.ko; insmod /lib/modules/ppdev.ko'
interval=3
channels=4

# The guest command of a run of the chart on LPT$1: the answers one by one, marks where the port
# answer has been taken and where the start question is asked, F1 once the data file holds two
# whole records (in the wait for the third set: the interval leaves seconds of margin). What the
# kernel says of its ports, which files veltor holds open and who it runs as are kept while it
# runs. $2, when given, goes before the command (env SUDO_UID=...).
chart_run() {
  cat <<EOF
export SDL_VIDEODRIVER=dummy
mkfifo answers
${2:-} veltor <answers >out 2>err &
exec 3>answers
printf '$1\n' >&3
wait_for out 'ENTER INTERVAL' && mark 1
printf '$interval\n$channels\nY\nrun.dat\n' >&3
wait_for out 'PRESS Y TO START' && mark 2
printf 'Y\n' >&3
n=0
while [ "\$(tr -cd '\n' <run.dat 2>/dev/null | wc -c)" -lt 2 ] && [ \$n -lt 600 ]; do sleep 0.05; n=\$((n + 1)); done
ls -l /proc/\$!/fd >open-files
grep -E '^(Uid|Gid|CapEff):' /proc/\$!/status >identity
ls -ln run.dat >run.owner
grep . /proc/sys/dev/parport/*/base-addr /proc/sys/dev/parport/*/devices/active >parports 2>/dev/null
printf '\033OP' >&3
wait \$!
EOF
}

# The guest command of a run that must stop at the port answer: $1 runs veltor. Should it go on,
# the answers take it to its end (N to the start question).
refused_run() {
  echo "printf '1\n$interval\n1\nN\nN\n' | SDL_VIDEODRIVER=dummy $1 >out 2>err"
}

# The guest command of two loggers and a check on LPT1 by direct port I/O: the first logs (at a
# long interval, so that it rests between mark 3 and mark 4), the second and the check find the
# port's lock held and touch nothing; then F1 ends the first.
lock_run() {
  cat <<EOF
export SDL_VIDEODRIVER=dummy
mkfifo answers
veltor <answers >out 2>err &
echo \$! >first.pid
exec 3>answers
printf '1\n60\n1\nY\nrun.dat\nY\n' >&3
n=0
while [ "\$(tr -cd '\n' <run.dat 2>/dev/null | wc -c)" -lt 1 ] && [ \$n -lt 600 ]; do sleep 0.05; n=\$((n + 1)); done
mark 3
printf '1\n60\n1\nN\nN\n' | veltor >second.out 2>second.err
echo \$? >second.status
veltor --check 1 >check.out 2>check.err
echo \$? >check.status
mark 4
printf '\033OP' >&3
wait \$(cat first.pid)
EOF
}

vm_case lpt1 ppdev-lpt1 "$modules" "$(chart_run 1)"
vm_case lpt1 check-lpt1 '' 'veltor --check 1 >out 2>err' 20
vm_case lpt1 no-permission 'chown 0:0 /dev/parport0; chmod 0600 /dev/parport0' "$(refused_run "as_user veltor")" 20
vm_case lpt1 check-no-permission '' "as_user 'veltor --check' >out 2>err" 20
vm_case lpt1 ppdev-sudo '' "$(chart_run 1 'env SUDO_UID=1000 SUDO_GID=1000')"
vm_case lpt1 held-by-lp 'insmod /lib/modules/lp.ko' "$(refused_run veltor)" 20
vm_case lpt1 check-held-by-lp '' 'veltor --check >out 2>err' 20
vm_case two ppdev-lpt2 "$modules" "$(chart_run 2)"
vm_case two direct-lpt1 'rmmod ppdev' "$(chart_run 1)"
vm_case two direct-lpt2 '' "$(chart_run 2)"
vm_case two direct-lock '' "$(lock_run)" 40
vm_case two direct-sudo '' "$(chart_run 1 'env SUDO_UID=1000 SUDO_GID=1000')"
vm_case two check-direct-lpt2 '' 'veltor --check 2 >out 2>err' 20
vm_case card ppdev-card "insmod /lib/modules/parport.ko; insmod /lib/modules/parport_pc.ko io=0xdc00 irq=none; insmod /lib/modules/ppdev.ko" "$(chart_run 1)"
vm_case none no-port "$modules" "$(refused_run veltor)" 20

vm_devices lpt1 $(vm_port 0x378 7)
vm_devices two $(vm_port 0x378 7) $(vm_port 0x278 5)
vm_devices card $(vm_port 0xdc00 7)
started=$SECONDS
vm_boots two card lpt1 none || failures=$((failures + 1))
echo "boots: $((SECONDS - started)) s"

show() {
  local dir
  dir=$(ls -d "$vm_results"/*/"$1")
  echo "--- $1: status $(cat "$dir/status" 2>/dev/null), set-up status $(cat "$dir/setup.status" 2>/dev/null)"
  cat "$dir/setup.log" "$dir/stderr" "$dir/files/out" "$dir/files/err" "$dir/dmesg" 2>/dev/null | tail -40
}

# check_chart CASE BASE DRIVER [DEVICE_NUMBER]: a run of the chart ended by F1.
check_chart() {
  local name=$1 base=$2 driver=$3 dir before=$failures
  dir=$(ls -d "$vm_results"/*/"$name")
  [ "$(cat "$dir/status" 2>/dev/null)" = 0 ] || fail "$name: status $(cat "$dir/status" 2>/dev/null), not 0"
  python3 "$tests/vm/board_traffic.py" run "$dir/ports" --base "$base" --driver "$driver" \
    --channels "$channels" --interval "$interval" --data "$dir/files/run.dat" --sets 2 ||
    fail "$name: the traffic or the data file is not as designed"
  grep -qx "BOARD IS SET FOR 60Hz MAINS FREQUENCY REJECTION" "$dir/files/out" || fail "$name: no 60 Hz mains report"
  # Every value of every record is +0.00: the readings all -1, the zero included.
  if tr -d '\r' <"$dir/files/run.dat" | awk -v n="$channels" 'NF != n + 1 { bad = 1 } { for (i = 2; i <= NF; i++) if ($i != "+0.00") bad = 1 } END { exit !(bad || NR == 0) }'; then
    fail "$name: a record is not $channels values of +0.00"
  fi
  # Which device veltor held open: the one the kernel lists at the port's base, claimed by ppdev.
  local device
  device=$(sed -n 's|.*-> /dev/\(parport[0-9]*\)$|\1|p' "$dir/files/open-files")
  if [ "$driver" = ppdev ]; then
    local listed
    listed=$(awk -F: -v d="$device" '$1 ~ "/" d "/base-addr$" { split($2, a, "\t"); print a[1] }' "$dir/files/parports")
    [ -n "$device" ] && [ "$listed" = "$((base))" ] ||
      fail "$name: veltor held ${device:-no port device}, not the device of the port at $base"
    grep -qx "/proc/sys/dev/parport/$device/devices/active:ppdev${device#parport}" "$dir/files/parports" ||
      fail "$name: ppdev did not hold $device while veltor ran"
    [ -z "${4:-}" ] || [ "$device" = "parport$4" ] || fail "$name: veltor held $device, not parport$4"
  else
    [ -z "$device" ] || fail "$name: direct port I/O, yet veltor held /dev/$device"
  fi
  [ "$failures" -eq "$before" ] || show "$name"
}

# check_refused CASE MESSAGE: status 2 and MESSAGE at the port answer, and the port untouched.
check_refused() {
  local name=$1 dir before=$failures
  dir=$(ls -d "$vm_results"/*/"$name")
  [ "$(cat "$dir/status" 2>/dev/null)" = 2 ] || fail "$name: status $(cat "$dir/status" 2>/dev/null), not 2"
  grep -qF "veltor: $2" "$dir/files/err" || fail "$name: no report '$2'"
  grep -q "ENTER INTERVAL" "$dir/files/out" && fail "$name: the dialogue went on without a port"
  python3 "$tests/vm/board_traffic.py" untouched "$dir/ports" || fail "$name: the port was touched"
  [ "$failures" -eq "$before" ] || show "$name"
}

check_chart ppdev-lpt1 0x378 ppdev 0
check_chart ppdev-lpt2 0x278 ppdev
check_chart direct-lpt1 0x378 direct
check_chart direct-lpt2 0x278 direct
check_chart ppdev-card 0xdc00 ppdev 0
# Through sudo, on a device only root may open and by direct port I/O: the run as designed after
# the logger became user 1000 (uid and gid throughout, no capability), its data file the user's.
check_chart ppdev-sudo 0x378 ppdev 0
check_chart direct-sudo 0x378 direct
for name in ppdev-sudo direct-sudo; do
  dir=$(ls -d "$vm_results"/*/$name)
  printf 'Uid:\t1000\t1000\t1000\t1000\nGid:\t1000\t1000\t1000\t1000\nCapEff:\t0000000000000000\n' |
    cmp -s - "$dir/files/identity" || { fail "$name: the running logger was not user 1000 alone"; cat "$dir/files/identity"; }
  [ "$(awk '{ print $3 }' "$dir/files/run.owner")" = 1000 ] || fail "$name: the data file belongs to $(cat "$dir/files/run.owner")"
  grep -q 'running as root' "$dir/files/err" && fail "$name: a note of root through sudo"
done
grep -q 'veltor: running as root: ' "$(ls -d "$vm_results"/*/direct-lpt1)/files/err" || fail "direct-lpt1: no note of root"
check_refused no-permission "/dev/parport0: permission denied; add the user to group lp (sudo usermod -aG lp \$USER, then log in again)"
check_refused held-by-lp "/dev/parport0: the port is in use; unload the printer driver (sudo modprobe -r lp)"
check_refused no-port "no parallel port on this machine: parport_pc is loaded and the kernel lists none"

# check_setup CASE STATUS LINE...: veltor --check ended with STATUS and wrote each LINE (a
# grep -E pattern of a whole line), in this order, and nothing else.
check_setup() {
  local name=$1 expected=$2 dir before=$failures
  shift 2
  dir=$(ls -d "$vm_results"/*/"$name")
  [ "$(cat "$dir/status" 2>/dev/null)" = "$expected" ] || fail "$name: status $(cat "$dir/status" 2>/dev/null), not $expected"
  [ "$(wc -l <"$dir/files/out")" -eq $# ] || fail "$name: $(wc -l <"$dir/files/out") lines, not $#"
  local n=0 pattern
  for pattern in "$@"; do
    n=$((n + 1))
    sed -n "${n}p" "$dir/files/out" | grep -qxE "$pattern" || fail "$name: line $n is not /$pattern/"
  done
  [ -s "$dir/files/err" ] && fail "$name: something on stderr"
  [ "$failures" -eq "$before" ] || show "$name"
}

# No board on the emulated port: the lines at rest, then a conversion complete at once whose bytes
# are all 0xFF. The wire carries the check as designed.
check_setup check-lpt1 3 \
  'veltor: the set-up for LPT1 \(port 0x378\)' \
  'ok    kernel modules: parport, parport_pc and ppdev are loaded' \
  "ok    device: LPT1 is /dev/parport0, the kernel's parport0 at 0x378" \
  'ok    /dev/parport0: owner [^,]+, group [^,]+, mode crw-[-r][-w]-[-r][-w]-; you \((root|0)\) are (not )?in group [^;]+; you may read and write it' \
  'ok    claim: /dev/parport0 claimed for this program alone, and released' \
  'skip  direct port I/O: not needed, ppdev serves the port' \
  'ok    mains jumper \(status bit 5, pin 12\): low in 8 of 8 reads: the board is set for 60 Hz' \
  'ok    conversion complete \(status bit 4, pin 13\): high in 8 of 8 reads: the board is ready' \
  "ok    data line \\(status bit 3, pin 15\\): high in 8 of 8 reads: the board's serial data, which means something only in a transfer" \
  'FAIL  zero conversion: complete at the first read, read-out bytes 0xff 0xff 0xff, every byte 0xff: the data line rests high: no board on the cable, or one without power; fix: connect the board and switch it on' \
  'the board did not answer on LPT1'
python3 "$tests/vm/board_traffic.py" check "$(ls -d "$vm_results"/*/check-lpt1)/ports" --base 0x378 --driver ppdev --reads 8 ||
  fail "check-lpt1: the traffic is not that of the check"
check_setup check-no-permission 2 \
  'veltor: the set-up for LPT1 \(port 0x378\)' \
  'ok    kernel modules: parport, parport_pc and ppdev are loaded' \
  "ok    device: LPT1 is /dev/parport0, the kernel's parport0 at 0x378" \
  'FAIL  /dev/parport0: owner (root|0), group (root|0), mode crw-------; you \((user|1000)\) are not in group (root|0); you may not read and write it \(Permission denied\); fix: install the udev rule 60-veltor-parport.rules \(see the README\)' \
  'FAIL  claim: /dev/parport0: permission denied; add the user to group lp \(sudo usermod -aG lp \$USER, then log in again\)' \
  'skip  direct port I/O: not used on a port that ppdev refused: the fix above is the one' \
  'skip  status lines and conversion: no way to the port' \
  'LPT1 cannot be used: fix the first failure above and check again'
check_setup check-held-by-lp 2 \
  'veltor: the set-up for LPT1 \(port 0x378\)' \
  'ok    kernel modules: parport, parport_pc and ppdev are loaded' \
  "ok    device: LPT1 is /dev/parport0, the kernel's parport0 at 0x378" \
  'ok    /dev/parport0: .*; you may read and write it' \
  'FAIL  claim: /dev/parport0: the port is in use by the printer driver lp; fix: sudo modprobe -r lp' \
  'skip  direct port I/O: not used on a port that ppdev refused: the fix above is the one' \
  'skip  status lines and conversion: no way to the port' \
  'LPT1 cannot be used: fix the first failure above and check again'
# Without ppdev, as root: the port's registers directly, the check's wire as through ppdev.
check_setup check-direct-lpt2 3 \
  'veltor: the set-up for LPT2 \(port 0x278\)' \
  'FAIL  kernel modules: ppdev is not loaded; fix: sudo modprobe parport_pc ppdev' \
  "ok    device: LPT2 is /dev/parport[01], the kernel's parport[01] at 0x278" \
  'FAIL  /dev/parport[01]: .*' \
  'FAIL  claim: /dev/parport[01]: .*' \
  'ok    direct port I/O at 0x278: allowed; the logger drives the port this way' \
  'ok    mains jumper \(status bit 5, pin 12\): low in 8 of 8 reads: the board is set for 60 Hz' \
  'ok    conversion complete \(status bit 4, pin 13\): high in 8 of 8 reads: the board is ready' \
  "ok    data line \\(status bit 3, pin 15\\): high in 8 of 8 reads: the board's serial data, which means something only in a transfer" \
  'FAIL  zero conversion: complete at the first read, read-out bytes 0xff 0xff 0xff, every byte 0xff: .*' \
  'the board did not answer on LPT2'
python3 "$tests/vm/board_traffic.py" check "$(ls -d "$vm_results"/*/check-direct-lpt2)/ports" --base 0x278 --driver direct --reads 8 ||
  fail "check-direct-lpt2: the traffic is not that of the check"
for name in check-no-permission check-held-by-lp; do
  python3 "$tests/vm/board_traffic.py" untouched "$(ls -d "$vm_results"/*/$name)/ports" >/dev/null ||
    fail "$name: the port was touched"
done

# Two loggers and a check on one port by direct port I/O: the second and the check are refused
# with the first one's pid and touch nothing (no access between marks 3 and 4); the first runs on.
check_lock() {
  local dir before=$failures first in_use
  dir=$(ls -d "$vm_results"/*/direct-lock)
  first=$(cat "$dir/files/first.pid" 2>/dev/null)
  in_use="the port at 0x378 is in use by another veltor (pid $first), which drives it by direct port I/O; fix: end that one first"
  [ "$(cat "$dir/status" 2>/dev/null)" = 0 ] || fail "direct-lock: the first logger's status $(cat "$dir/status" 2>/dev/null), not 0"
  [ "$(cat "$dir/files/second.status" 2>/dev/null)" = 2 ] ||
    fail "direct-lock: the second logger's status $(cat "$dir/files/second.status" 2>/dev/null), not 2"
  grep -qxF "veltor: $in_use" "$dir/files/second.err" || fail "direct-lock: the second logger did not name the first"
  grep -q "ENTER INTERVAL" "$dir/files/second.out" && fail "direct-lock: the second logger's dialogue went on"
  [ "$(cat "$dir/files/check.status" 2>/dev/null)" = 2 ] ||
    fail "direct-lock: the check's status $(cat "$dir/files/check.status" 2>/dev/null), not 2"
  grep -qxF "FAIL  port: $in_use" "$dir/files/check.out" || fail "direct-lock: the check did not name the first logger"
  grep -qx 'M 4' "$dir/ports" || fail "direct-lock: no mark after the check"
  [ "$(awk '/^M 3$/ { on = 1; next } /^M 4$/ { on = 0 } on' "$dir/ports" | wc -l)" = 0 ] ||
    fail "direct-lock: the port was touched while the first logger rested"
  grep -q '00:00:00' "$dir/files/run.dat" || fail "direct-lock: the first logger wrote no record"
  [ "$failures" -eq "$before" ] || { show direct-lock; cat "$dir/files/second.err" "$dir/files/check.out" 2>/dev/null; }
}
check_lock

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s); the guests' results are in $vm_results"
  exit 1
fi
echo "veltor drove the kernel's parport, ppdev and direct port I/O as designed, and reported its refusals"
