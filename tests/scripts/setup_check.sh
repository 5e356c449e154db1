#!/usr/bin/env bash
# veltor --check through its ppdev backend, the kernel's /dev/parport0 played by the preload
# stand-in (tests/preload): every line and the exit status for a working board, an absent board
# (every status line high), a stuck board, no permission, a port in use (by the printer driver
# and by another program), no ppdev, an LPT the kernel does not have, and no port at all: the
# modules unloaded, none to load, or loaded and finding none (and the logger's word for it).
# Usage: setup_check.sh BUILD_DIR SOURCE_DIR
set -u
. "$(dirname "$0")/preload.bash" "$1"

# What the check says of this user and the stand-in's device group (lp, or root without one).
user=$(id -un)
group=lp
getent group lp >/dev/null || group=root
gid=$(getent group "$group" | cut -d: -f3)
if id -G | tr ' ' '\n' | grep -qx "$gid"; then
  member="you ($user) are in group $group"
elif getent group "$group" | cut -d: -f4 | tr ',' '\n' | grep -qx "$user"; then
  member="you ($user) are in group $group from your next login on"
  listed=yes
else
  member="you ($user) are not in group $group"
fi
if [ "$group" = root ]; then
  permissionFix="install the udev rule 60-veltor-parport.rules (see the README)"
elif [ -n "${listed:-}" ]; then
  permissionFix="log in again (or run: newgrp $group)"
else
  permissionFix="sudo usermod -aG $group \$USER, then log in again"
fi
device="/dev/parport0: owner root, group $group, mode crw-rw----; $member"
# The first lines wherever ppdev serves LPT1, and the last where ppdev refuses it.
served="veltor: the set-up for LPT1 (port 0x378)
ok    kernel modules: parport, parport_pc and ppdev are loaded
ok    device: LPT1 is /dev/parport0, the kernel's parport0 at 0x378
ok    $device; you may read and write it
ok    claim: /dev/parport0 claimed for this program alone, and released
skip  direct port I/O: not needed, ppdev serves the port"
refused="skip  direct port I/O: not used on a port that ppdev refused: the fix above is the one
skip  status lines and conversion: no way to the port
LPT1 cannot be used: fix the first failure above and check again"

# check NAME STATUS ARGUMENT [VAR=VALUE...], the expected lines on stdin: the output, its
# conversion time written as N, must be those lines.
check() {
  local name=$1 expected=$2 argument=$3
  shift 3
  cat >"$work/$name.expected"
  env LD_PRELOAD="$preload" VELTOR_PRELOAD_REPORT="$work/$name.report" "$@" \
    timeout 30 "$exe" "$argument" >"$work/$name.out" 2>"$work/$name.err"
  status=$?
  [ "$status" -eq "$expected" ] || fail "$name: exit status $status, not $expected"
  sed -E 's/complete after [0-9]+ ms/complete after N ms/' "$work/$name.out" >"$work/$name.seen"
  if ! cmp -s "$work/$name.expected" "$work/$name.seen"; then
    fail "$name: the lines differ from those expected (< expected, > seen):"
    diff "$work/$name.expected" "$work/$name.seen"
  fi
  [ -s "$work/$name.err" ] && { fail "$name: something on stderr:"; cat "$work/$name.err"; }
}
reported() { awk -v k="$2" '$1 == k { print $2 }' "$work/$1.report" 2>/dev/null; }

check working 0 --check VELTOR_PRELOAD_ZERO=1234 <<EOF
$served
ok    mains jumper (status bit 5, pin 12): high in 8 of 8 reads: the board is set for 50 Hz
ok    conversion complete (status bit 4, pin 13): high in 8 of 8 reads: the board is ready
ok    data line (status bit 3, pin 15): low in 8 of 8 reads: the board's serial data, which means something only in a transfer
ok    zero conversion: complete after N ms (limit 2 s), read-out bytes 0xd2 0x04 0x00: zero reading 1234 counts
the board answered on LPT1: answer 1 to the logger's port question
EOF
# The conversion the board saw: the start and three read-outs, whole frames; the lines left at 0.
[ "$(reported working frames)" = 4 ] || fail "working: $(reported working frames) frames, not 4"
[ "$(reported working framing-errors)" = 0 ] || fail "working: the board saw broken frames"
[ "$(reported working data-lines)" = 0x00 ] || fail "working: the lines were not left at 0"
[ "$(reported working released)" = yes ] || fail "working: the port was not released"

check board60 0 --check=1 VELTOR_PRELOAD_ZERO=-2 VELTOR_PRELOAD_MAINS=60 <<EOF
$served
ok    mains jumper (status bit 5, pin 12): low in 8 of 8 reads: the board is set for 60 Hz
ok    conversion complete (status bit 4, pin 13): high in 8 of 8 reads: the board is ready
ok    data line (status bit 3, pin 15): low in 8 of 8 reads: the board's serial data, which means something only in a transfer
ok    zero conversion: complete after N ms (limit 2 s), read-out bytes 0xfe 0xff 0xff: zero reading -2 counts
the board answered on LPT1: answer 1 to the logger's port question
EOF

# A working board whose zero reading gives read-out bytes all alike (0 or -1) dropped its complete
# line first: it answered, whatever the bytes look like.
for zero in "0 0x00" "-1 0xff"; do
  set -- $zero
  check "zero$1" 0 --check VELTOR_PRELOAD_ZERO=$1 <<EOF
$served
ok    mains jumper (status bit 5, pin 12): high in 8 of 8 reads: the board is set for 50 Hz
ok    conversion complete (status bit 4, pin 13): high in 8 of 8 reads: the board is ready
ok    data line (status bit 3, pin 15): low in 8 of 8 reads: the board's serial data, which means something only in a transfer
ok    zero conversion: complete after N ms (limit 2 s), read-out bytes $2 $2 $2: zero reading $1 counts
the board answered on LPT1: answer 1 to the logger's port question
EOF
done

check absent 3 --check VELTOR_PRELOAD_BOARD=absent <<EOF
$served
ok    mains jumper (status bit 5, pin 12): high in 8 of 8 reads: the board is set for 50 Hz
ok    conversion complete (status bit 4, pin 13): high in 8 of 8 reads: the board is ready
warn  data line (status bit 3, pin 15): high in 8 of 8 reads: every line reads high, as a port with nothing on it does
FAIL  zero conversion: complete at the first read, read-out bytes 0xff 0xff 0xff, every byte 0xff: the data line rests high: no board on the cable, or one without power; fix: connect the board and switch it on
the board did not answer on LPT1
EOF
[ "$(reported absent data-lines)" = 0x00 ] || fail "absent: the lines were not left at 0"

check stuck 3 --check VELTOR_PRELOAD_BOARD=stuck <<EOF
$served
ok    mains jumper (status bit 5, pin 12): high in 8 of 8 reads: the board is set for 50 Hz
warn  conversion complete (status bit 4, pin 13): low in 8 of 8 reads: a board at rest holds it high: no power, or a board that never finishes
ok    data line (status bit 3, pin 15): low in 8 of 8 reads: the board's serial data, which means something only in a transfer
FAIL  zero conversion: the complete line did not rise within the limit of 2 s; the board does not answer; fix: check the cable and the board's power
the board did not answer on LPT1
EOF
[ "$(reported stuck data-lines)" = 0x00 ] || fail "stuck: the lines were not left at 0"

check permission 2 --check VELTOR_PRELOAD_OPEN_ERROR=EACCES <<EOF
veltor: the set-up for LPT1 (port 0x378)
ok    kernel modules: parport, parport_pc and ppdev are loaded
ok    device: LPT1 is /dev/parport0, the kernel's parport0 at 0x378
FAIL  $device; you may not read and write it (Permission denied); fix: $permissionFix
FAIL  claim: /dev/parport0: permission denied; add the user to group lp (sudo usermod -aG lp \$USER, then log in again)
$refused
EOF

check printer 2 --check VELTOR_PRELOAD_OPEN_ERROR=EBUSY "VELTOR_PRELOAD_MODULES=lp parport_pc ppdev parport" <<EOF
veltor: the set-up for LPT1 (port 0x378)
ok    kernel modules: parport, parport_pc and ppdev are loaded
ok    device: LPT1 is /dev/parport0, the kernel's parport0 at 0x378
ok    $device; you may read and write it
FAIL  claim: /dev/parport0: the port is in use by the printer driver lp; fix: sudo modprobe -r lp
$refused
EOF

check inuse 2 --check VELTOR_PRELOAD_OPEN_ERROR=EBUSY <<EOF
veltor: the set-up for LPT1 (port 0x378)
ok    kernel modules: parport, parport_pc and ppdev are loaded
ok    device: LPT1 is /dev/parport0, the kernel's parport0 at 0x378
ok    $device; you may read and write it
FAIL  claim: /dev/parport0: the port is in use by another program; fix: end it (fuser -v /dev/parport0 names it)
$refused
EOF

check noppdev 2 --check VELTOR_PRELOAD_OPEN_ERROR=ENOENT "VELTOR_PRELOAD_MODULES=parport parport_pc" <<EOF
veltor: the set-up for LPT1 (port 0x378)
FAIL  kernel modules: ppdev is not loaded; fix: sudo modprobe parport_pc ppdev
ok    device: LPT1 is /dev/parport0, the kernel's parport0 at 0x378
FAIL  /dev/parport0: No such file or directory; fix: sudo modprobe ppdev
FAIL  claim: /dev/parport0: no such device; load the module ppdev (sudo modprobe ppdev)
FAIL  direct port I/O: /proc/ioports lists no parallel port at 0x378 (or hides the addresses from this user); fix: the one above
skip  status lines and conversion: no way to the port
LPT1 cannot be used: fix the first failure above and check again
EOF

check lpt2 2 --check=2 <<EOF
veltor: the set-up for LPT2 (port 0x278)
ok    kernel modules: parport, parport_pc and ppdev are loaded
FAIL  device: no parallel port at 0x278: the kernel knows parport0 at 0x378; choose the LPT port that is there, or enable the port in the BIOS set-up
FAIL  direct port I/O: /proc/ioports lists no parallel port at 0x278 (or hides the addresses from this user); fix: the one above
skip  status lines and conversion: no way to the port
LPT2 cannot be used: fix the first failure above and check again
EOF

# No port at all: the modules are loaded and found none, or there are none to load. Only where
# they are there to load and not loaded is loading them the fix.
sim="veltor-sim runs the logger on a simulated board without one"
check unloaded 2 --check VELTOR_PRELOAD_BASE=none VELTOR_PRELOAD_MODULES= <<EOF
veltor: the set-up for LPT1 (port 0x378)
FAIL  kernel modules: parport, parport_pc and ppdev are not loaded; fix: sudo modprobe parport_pc ppdev
FAIL  device: no parallel port at 0x378: the kernel knows none; load the modules parport_pc and ppdev (sudo modprobe parport_pc ppdev); with no port on this machine, veltor-sim runs the logger on a simulated board
FAIL  direct port I/O: /proc/ioports lists no parallel port at 0x378 (or hides the addresses from this user); fix: sudo modprobe parport_pc ppdev
skip  status lines and conversion: no way to the port
LPT1 cannot be used: fix the first failure above and check again
EOF
noport="skip  direct port I/O: no parallel port to drive
skip  status lines and conversion: no way to the port
LPT1 cannot be used: this machine has no parallel port; $sim"
check noport 2 --check VELTOR_PRELOAD_BASE=none VELTOR_PRELOAD_MODULES= VELTOR_PRELOAD_LOADABLE=lp <<EOF
veltor: the set-up for LPT1 (port 0x378)
skip  kernel modules: parport, parport_pc and ppdev are not loaded: nothing to load for a machine without a parallel port (below)
FAIL  device: no parallel port on this machine: the kernel lists none and has no module parport_pc to load; $sim
$noport
EOF
check nonefound 2 --check VELTOR_PRELOAD_BASE=none <<EOF
veltor: the set-up for LPT1 (port 0x378)
ok    kernel modules: parport, parport_pc and ppdev are loaded
FAIL  device: no parallel port on this machine: parport_pc is loaded and the kernel lists none (a port turned off in the BIOS set-up is not listed); $sim
$noport
EOF
# The logger itself says so at the port answer, and asks nothing more.
printf '1\n5\n1\nN\nN\n' | env LD_PRELOAD="$preload" VELTOR_PRELOAD_BASE=none VELTOR_PRELOAD_MODULES= \
  VELTOR_PRELOAD_LOADABLE= SDL_VIDEODRIVER=dummy timeout 30 "$exe" >"$work/logger.out" 2>"$work/logger.err"
status=$?
[ $status -eq 2 ] || fail "logger without a port: exit status $status, not 2"
grep -qx "veltor: no parallel port on this machine: the kernel lists none and has no module parport_pc to load; $sim" \
  "$work/logger.err" || { fail "logger without a port: stderr:"; cat "$work/logger.err"; }
grep -q "ENTER INTERVAL" "$work/logger.out" && fail "logger without a port: the dialogue went on"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "veltor --check: every line and status for a working board (zero readings 0 and -1 among them), an absent and a stuck board, no permission, a port in use, no ppdev, no LPT2, no port with the modules unloaded, with none to load and with them loaded"
