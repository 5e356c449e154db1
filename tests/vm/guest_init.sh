#!/bin/busybox sh
# /init of the virtual PC (see guest_vm.bash): runs the cases under /vm/cases in order, each in a
# directory of its own, marks where each command begins and ends on I/O port 0x80, and sends
# everything the cases left in /out to the host through the second serial port.
/bin/busybox --install -s /bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
mount -t tmpfs tmpfs /tmp
# As on Debian: the lock directory that anybody may write to.
mkdir -p /run/lock && chmod 1777 /run/lock
export PATH=/vm/bin:/usr/bin:/bin HOME=/tmp
export LD_LIBRARY_PATH=$(cat /vm/library-path)

mkdir -p /vm/bin /out
# mark N: a write of N to port 0x80, which the host's trace shows among the port accesses.
cat >/vm/bin/vm-mark <<'SH'
#!/bin/sh
printf "\\$(printf %o "$1")" | dd of=/dev/port bs=1 seek=128 count=1 conv=notrunc 2>/dev/null
SH
# mark N (1 to 63) from a command: its own mark, kept apart from the marks of the cases.
cat >/vm/bin/mark <<'SH'
#!/bin/sh
exec vm-mark $((128 + $1))
SH
# wait_for FILE TEXT [SECONDS]: until FILE holds TEXT (a fixed string); status 1 on time-out.
cat >/vm/bin/wait_for <<'SH'
#!/bin/sh
n=$((${3:-30} * 20))
while [ $n -gt 0 ]; do
  grep -qF -- "$2" "$1" 2>/dev/null && exit 0
  sleep 0.05
  n=$((n - 1))
done
echo "wait_for: no '$2' in $1" >&2
exit 1
SH
# as_user 'COMMAND': the shell command as the ordinary user "user" (uid 1000, not in group lp).
cat >/vm/bin/as_user <<'SH'
#!/bin/sh
exec su -s /bin/sh user -c "$1"
SH
chmod +x /vm/bin/*
printf 'root:x:0:0:root:/tmp:/bin/sh\nuser:x:1000:1000:user:/tmp:/bin/sh\n' >/etc/passwd
printf 'root:x:0:\nlp:x:7:\nuser:x:1000:\n' >/etc/group

n=0
for case in /vm/cases/*; do
  n=$((n + 1))
  name=$(cat "$case/name")
  out=/out/$name
  mkdir -p "$out/files"
  chmod 777 "$out/files"
  dmesg -c >/dev/null
  (cd "$out/files" && . "$case/setup") >"$out/setup.log" 2>&1
  echo $? >"$out/setup.status"
  vm-mark $n
  (cd "$out/files" && timeout "$(cat "$case/limit")" sh "$case/command") >"$out/stdout" 2>"$out/stderr" </dev/null
  echo $? >"$out/status"
  vm-mark $((64 + n))
  dmesg >"$out/dmesg"
  echo "vm: case $name ended with status $(cat "$out/status")"
done
tar -c -C /out . | base64 >/dev/ttyS1
echo "vm: results sent"
poweroff -f
