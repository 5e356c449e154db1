# The virtual PC for script tests: a Debian kernel in QEMU with the kernel's own parallel-port
# drivers, busybox as /init and the programs under test with the libraries they load. Source it,
# then:
#
#   vm_prepare CACHE_DIR PROGRAM...          # fetch (once) and make the guest's root file system
#   vm_case BOOT CASE 'set-up' 'command' [S] # a case for the boot BOOT, run in the order added
#   vm_boot BOOT [QEMU ARGUMENT...]          # one virtual PC (devices as given) runs BOOT's cases
#   vm_port IOBASE IRQ                       # the QEMU arguments of an ISA parallel port
#   vm_devices BOOT [QEMU ARGUMENT...]       # BOOT's devices, for:
#   vm_boots BOOT...                         # vm_boot of each, two at a time (longest first)
#
# The kernel (Debian's linux-image-amd64) and busybox-static are fetched with apt-get download
# and unpacked into CACHE_DIR once; nothing is installed. vm_prepare fails with status 77 (and
# says why) where this machine cannot run the guest. KVM is used where a short probe boot
# works, TCG otherwise.
#
# In the guest each case runs as root, in a directory of its own that starts empty: first the
# set-up (`.`-sourced; modules are in /lib/modules: `insmod /lib/modules/ppdev.ko`), then the
# command (`sh`, at most S seconds, default 60), with a write to I/O port 0x80 just before and
# after it. The command may use `mark N` (1 to 63: a mark of its own in the port trace),
# `wait_for FILE TEXT [SECONDS]` and `as_user 'COMMAND'` (uid 1000, in no group of a device).
# Afterwards $vm_results/BOOT (under CACHE_DIR/results, kept until the next vm_prepare) holds
# console.log (the guest's console) and trace.log (QEMU's trace of device accesses), and
# $vm_results/BOOT/CASE holds:
#   status, stdout, stderr   the command's exit status and output
#   files/                   what the command left in its directory
#   ports                    every access to a parallel port's registers from the command's
#                            start to its end, in order, as the host saw it: "W 0x378 0x13",
#                            "R 0x379 0xd8"; "M N" for the command's marks
#   setup.log, setup.status  the set-up's output and status
#   dmesg                    the kernel's messages during the case
# vm_boot's status is 0 when the guest ran every case and sent its results back; vm_boots' is 0
# when every boot did.

vm_source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

vm_prepare() {
  vm_cache=$(mkdir -p "$1" && cd "$1" && pwd) || return 1
  shift
  vm_results=$vm_cache/results
  if [ "$(uname -m)" != x86_64 ]; then
    echo "skipped: the guest is an x86-64 PC and this machine builds for $(uname -m)"
    return 77
  fi
  if ! command -v qemu-system-x86_64 >/dev/null; then
    echo "skipped: no qemu-system-x86_64 (Debian package qemu-system-x86, tools/setup-debian installs it)"
    return 77
  fi
  rm -rf "$vm_results"
  mkdir -p "$vm_results" || return 1
  vm_fetch || return $?
  if ! vm_root_archive "$@"; then
    echo "FAIL: could not make the guest's root file system"
    return 1
  fi
  vm_choose_accelerator
}

# The kernel image and modules and a static busybox, from Debian's archive into the cache, once.
vm_fetch() {
  local kernel=$vm_cache/kernel
  if [ ! -f "$kernel/vmlinux" ]; then
    local image
    image=$(apt-cache depends linux-image-amd64 2>/dev/null | awk '/Depends: linux-image-[0-9]/ { print $2; exit }')
    if [ -z "$image" ]; then
      echo "skipped: apt-cache names no kernel for linux-image-amd64 (not a Debian machine, or no package lists)"
      return 77
    fi
    vm_download "$image" "$kernel" || return 1
    local modules
    modules=$(echo "$kernel"/unpacked/lib/modules/*/kernel/drivers)
    mkdir -p "$kernel/modules"
    cp "$modules"/parport/parport.ko "$modules"/parport/parport_pc.ko "$modules"/char/ppdev.ko \
      "$modules"/char/lp.ko "$kernel/modules/" || return 1
    # The uncompressed kernel boots through its PVH entry, without the decompressor's seconds.
    python3 - "$kernel"/unpacked/boot/vmlinuz-* "$kernel/vmlinux.new" <<'PY' || return 1
import lzma, sys
image = open(sys.argv[1], "rb").read()
start = image.find(b"\xfd7zXZ\x00")
if start < 0:
    sys.exit("no xz-compressed kernel in " + sys.argv[1])
open(sys.argv[2], "wb").write(lzma.LZMADecompressor().decompress(image[start:]))
PY
    rm -rf "$kernel/unpacked"
    mv "$kernel/vmlinux.new" "$kernel/vmlinux"
  fi
  if [ ! -x "$vm_cache/busybox/busybox" ]; then
    vm_download busybox-static "$vm_cache/busybox" || return 1
    cp "$vm_cache/busybox/unpacked/bin/busybox" "$vm_cache/busybox/busybox" || return 1
    rm -rf "$vm_cache/busybox/unpacked"
  fi
}

# vm_download PACKAGE DIR: the package's files in DIR/unpacked, nothing installed.
vm_download() {
  rm -rf "$2" && mkdir -p "$2/deb" || return 1
  if ! (cd "$2/deb" && apt-get download -q "$1" >download.log 2>&1); then
    cat "$2/deb/download.log"
    echo "FAIL: apt-get download $1 failed (the guest needs it from Debian's archive)"
    return 1
  fi
  dpkg-deb -x "$2"/deb/*.deb "$2/unpacked" && rm -rf "$2/deb"
}

# The guest's root: busybox, the modules, /init, and each program with every library ldd lists.
vm_root_archive() {
  local root=$vm_results/root program library
  rm -rf "$root"
  mkdir -p "$root"/{bin,usr/bin,etc,lib/modules,proc,sys,dev,tmp,vm/cases} || return 1
  cp "$vm_cache/busybox/busybox" "$root/bin/busybox"
  cp "$vm_cache"/kernel/modules/*.ko "$root/lib/modules/"
  cp "$vm_source_dir/guest_init.sh" "$root/init" && chmod +x "$root/init"
  for program in "$@"; do
    cp "$program" "$root/usr/bin/" || return 1
    for library in $(ldd "$program" | awk '$2 == "=>" && $3 ~ /^\// { print $3 } $1 ~ /^\// { print $1 }'); do
      mkdir -p "$root$(dirname "$library")"
      cp -L "$library" "$root$library"
    done
  done
  (cd "$root" && find lib usr -name '*.so*' -exec dirname /{} \; | sort -u | paste -sd: -) >"$root/vm/library-path"
  vm_archive "$root" "$vm_results/root.cpio"
}

# vm_archive DIR FILE: DIR as an initramfs (newc cpio) by the guest's own busybox.
vm_archive() {
  (cd "$1" && find . | "$vm_cache/busybox/busybox" cpio -o -H newc 2>/dev/null) >"$2"
}

# KVM where a short boot shows it works (a nested host may offer a /dev/kvm that cannot run this
# kernel); TCG otherwise. A failed probe is remembered in the cache for this host kernel.
vm_choose_accelerator() {
  vm_accel=tcg
  [ -r /dev/kvm ] && [ -w /dev/kvm ] || return 0
  local verdict=$vm_cache/kvm-fails-on
  [ "$(cat "$verdict" 2>/dev/null)" = "$(uname -r)" ] && return 0
  local probe=$vm_results/probe
  mkdir -p "$probe/root/bin"
  cp "$vm_cache/busybox/busybox" "$probe/root/bin/"
  printf '#!/bin/busybox sh\n/bin/busybox echo vm: probe booted\n/bin/busybox poweroff -f\n' >"$probe/root/init"
  chmod +x "$probe/root/init"
  vm_archive "$probe/root" "$probe/initrd.cpio"
  if timeout 10 qemu-system-x86_64 -accel kvm -m 256 -smp 1 -nodefaults -display none -no-reboot \
    -kernel "$vm_cache/kernel/vmlinux" -initrd "$probe/initrd.cpio" \
    -append "console=ttyS0 panic=-1 quiet" -serial "file:$probe/console.log" >"$probe/qemu.log" 2>&1 &&
    grep -q "vm: probe booted" "$probe/console.log"; then
    vm_accel=kvm
  else
    uname -r >"$verdict"
  fi
}

vm_port() {
  echo "-chardev null,id=lpt$1 -device isa-parallel,chardev=lpt$1,iobase=$1,irq=$2"
}

declare -A vm_cases_of
vm_case() {
  local boot=$1 name=$2 dir
  vm_cases_of[$boot]=$((${vm_cases_of[$boot]:-0} + 1))
  dir=$vm_results/$boot/cases/$(printf %02d "${vm_cases_of[$boot]}")
  mkdir -p "$dir"
  echo "$name" >"$dir/name"
  printf '%s\n' "$3" >"$dir/setup"
  printf '%s\n' "$4" >"$dir/command"
  echo "${5:-60}" >"$dir/limit"
}

vm_boot() {
  local boot=$1 dir=$vm_results/$1
  shift
  mkdir -p "$dir/cases-root/vm" && cp -r "$dir/cases" "$dir/cases-root/vm/" || return 1
  vm_archive "$dir/cases-root" "$dir/cases.cpio"
  # The kernel unpacks concatenated archives one over the other.
  cat "$vm_results/root.cpio" "$dir/cases.cpio" >"$dir/initrd.cpio"
  # $@ unquoted on purpose: vm_port gives several words. Under emulation on a loaded host the
  # kernel's check of the timer's interrupt can run late and panic the guest: no_timer_check.
  # shellcheck disable=SC2068
  timeout 300 qemu-system-x86_64 -accel "$vm_accel" -m 512 -smp 1 -nodefaults -display none -no-reboot \
    -kernel "$vm_cache/kernel/vmlinux" -initrd "$dir/initrd.cpio" \
    -append "console=ttyS0 io_delay=none panic=-1 quiet no_timer_check" \
    -serial "file:$dir/console.log" -serial "file:$dir/results.b64" \
    -trace 'memory_region_ops_*' -msg timestamp=on -D "$dir/trace.log" $@ >"$dir/qemu.log" 2>&1
  local status=$?
  rm -rf "$dir/initrd.cpio" "$dir/cases-root"
  rm -f "$dir/complete"
  if [ "$status" -ne 0 ]; then
    echo "FAIL: boot $boot: qemu ended with status $status"
    cat "$dir/qemu.log"
    tail -20 "$dir/console.log"
    return 1
  fi
  if ! tr -d '\r' <"$dir/results.b64" | base64 -d | tar -x -C "$dir"; then
    echo "FAIL: boot $boot: no results from the guest"
    tail -20 "$dir/console.log"
    return 1
  fi
  vm_split_trace "$dir" && touch "$dir/complete"
}

declare -A vm_devices_of
vm_devices() {
  local boot=$1
  shift
  vm_devices_of[$boot]="$*"
}

# Two guests at a time: TCG keeps a core busy per guest, and the other tests run meanwhile.
vm_boots() {
  local boot running=0 failed=0
  for boot in "$@"; do
    if [ "$running" -ge 2 ]; then
      wait -n
      running=$((running - 1))
    fi
    # shellcheck disable=SC2086
    vm_boot "$boot" ${vm_devices_of[$boot]:-} &
    running=$((running + 1))
  done
  wait
  for boot in "$@"; do
    [ -f "$vm_results/$boot/complete" ] || { echo "FAIL: the boot $boot did not finish (see $vm_results/$boot)"; failed=1; }
  done
  return "$failed"
}

# Each case's port accesses, from the trace of the whole boot, cut at the marks on port 0x80.
vm_split_trace() {
  python3 - "$1" <<'PY'
import os, re, sys
boot = sys.argv[1]
cases = sorted(os.listdir(os.path.join(boot, "cases")))
names = [open(os.path.join(boot, "cases", c, "name")).read().strip() for c in cases]
access = re.compile(r"memory_region_ops_(read|write) .* addr (0x[0-9a-f]+) value (0x[0-9a-f]+) size \d+ name '(parallel|ioport80)'")
out = None
with open(os.path.join(boot, "trace.log")) as trace:
    for line in trace:
        m = access.search(line)
        if not m:
            continue
        kind, address, value, region = m.groups()
        if region == "ioport80":
            v = int(value, 16)
            if kind != "write":
                continue
            if 1 <= v < 64:
                out = open(os.path.join(boot, names[v - 1], "ports"), "w")
            elif 64 <= v < 128 and out:
                out.close()
                out = None
            elif v >= 128 and out:
                out.write("M %d\n" % (v - 128))
        elif out:
            out.write("%s %s %s\n" % ("W" if kind == "write" else "R", address, value))
PY
}
