#!/usr/bin/env python3
"""Checks a run of the logger against the board's wire protocol, from the port accesses the host
saw (a case's `ports` file of guest_vm.bash: "W 0x378 0x13", "R 0x379 0xd8", "M 1").

  board_traffic.py run PORTS --base 0x378 --driver ppdev|direct --channels N --interval S [--data FILE]
      The whole run, access by access: the first write 0x13 and nothing else before mark 1 (the
      port answer taken), the one mains read before mark 2 (the start question asked), the
      start-up zero conversion, whole sets, and the last write 0x00. With --data, the data file
      must hold exactly the records of those sets, values computed from the bits read.
  board_traffic.py check PORTS --base 0x378 --driver ppdev|direct --reads N
      veltor --check: the idle value 0x13, N status reads at rest, one zero conversion with the
      mains cell as the first read gives it, and the last write 0x00.
  board_traffic.py untouched PORTS
      No access at all.

Only the port at --base may be touched, data and status register only; through ppdev the kernel
itself writes the control register when the port is claimed, before the first data write.
Prints what it found; status 1 and the first difference when the traffic is not as designed.
"""
import argparse
import sys
from decimal import ROUND_HALF_UP, Decimal

IDLE, SELECT_LOW, STROBE, LAST = 0x13, 0x03, 0x33, 0x00
CLOCK, DATA = 0x04, 0x08
SAMPLE, COMPLETE, MAINS = 0x08, 0x10, 0x20
# Conversion word bits: start, mains (50 Hz), zero; read-out addresses.
START, FIFTY_HERTZ, ZERO, FIRST_READOUT, LATER_READOUT = 0x80, 0x40, 0x10, 0x04, 0x02
WAIT_LIMIT = 1_000_000


class Mismatch(Exception):
    pass


def parse(path):
    accesses = []
    try:
        f = open(path)
    except FileNotFoundError:
        raise Mismatch("no trace of the case: the guest never marked its start")
    with f:
        for number, line in enumerate(f, 1):
            fields = line.split()
            if fields[0] == "M":
                accesses.append(("M", None, int(fields[1]), number))
            else:
                accesses.append((fields[0], int(fields[1], 16), int(fields[2], 16), number))
    return accesses


class Wire:
    """The accesses of the run in order, consumed as the design says they come."""

    def __init__(self, accesses, base):
        self.accesses, self.base, self.at = accesses, base, 0
        self.context = []

    def where(self):
        return " / ".join(self.context)

    def next(self, expected):
        if self.at >= len(self.accesses):
            raise Mismatch(f"the trace ends where {expected} was due ({self.where()})")
        access = self.accesses[self.at]
        self.at += 1
        return access

    def shown(self, access):
        kind, address, value, line = access
        return f"line {line}: " + (f"mark {value}" if kind == "M" else f"{kind} 0x{address:x} 0x{value:02x}")

    def write(self, value, what):
        access = self.next(f"write 0x{value:02x} ({what})")
        if access[:3] != ("W", self.base, value):
            raise Mismatch(f"{self.shown(access)}, expected the write 0x{value:02x} to 0x{self.base:x} "
                           f"({what}; {self.where()})")

    def read(self, what):
        access = self.next(f"a status read ({what})")
        if access[:2] != ("R", self.base + 1):
            raise Mismatch(f"{self.shown(access)}, expected a read of 0x{self.base + 1:x} ({what}; {self.where()})")
        return access[2]

    def mark(self, number, what):
        access = self.next(f"mark {number} ({what})")
        if access[:3] != ("M", None, number):
            raise Mismatch(f"{self.shown(access)}, expected mark {number}: {what}")

    def peek(self):
        return self.accesses[self.at] if self.at < len(self.accesses) else None

    def transfer(self, command, what):
        """One byte each way: select low, per bit (7 first) a sample then data, clock, both low."""
        self.context.append(f"{what} 0x{command:02x}")
        self.write(SELECT_LOW, "select low")
        received = 0
        for bit in range(7, -1, -1):
            if self.read(f"sample of bit {bit}") & SAMPLE:
                received |= 1 << bit
            data = DATA if command >> bit & 1 else 0
            self.write(SELECT_LOW | data, f"data of bit {bit}")
            self.write(SELECT_LOW | data | CLOCK, f"clock high of bit {bit}")
            self.write(SELECT_LOW, f"clock and data low after bit {bit}")
        self.write(IDLE, "select high")
        self.context.pop()
        return received

    def conversion(self, mains, zero, what):
        self.context.append(what)
        word = mains | (ZERO if zero else 0)
        self.transfer(word | START, "start transfer")
        for _ in range(WAIT_LIMIT):
            if self.read("conversion-complete wait") & COMPLETE:
                break
        else:
            raise Mismatch(f"the conversion-complete wait never ended ({self.where()})")
        b0 = self.transfer(word | FIRST_READOUT, "first read-out")
        b1 = self.transfer(word | LATER_READOUT, "second read-out")
        b2 = self.transfer(word | LATER_READOUT, "third read-out")
        self.context.pop()
        return b1 * 256 + b0 - (65536 if b2 & 0x08 else 0)


def millivolt_text(counts):
    value = (Decimal(counts) / 64).quantize(Decimal("0.01"), rounding=ROUND_HALF_UP)
    text = ("+" if value >= 0 else "") + str(value)
    return "%" + text.rjust(9) if abs(value) >= 1000 else text.rjust(7)


def elapsed_text(seconds):
    return f"{seconds // 3600:02d}:{seconds % 3600 // 60:02d}:{seconds % 60:02d}"


def check_run(wire, channels, interval):
    """The whole run; returns (mains in Hz, the sets' records, the status values read)."""
    wire.context.append("first write")
    wire.write(IDLE, "idle value after the port answer")
    wire.context[-1] = "dialogue"
    wire.mark(1, "the port answer taken: only the first write before it")
    mains = FIFTY_HERTZ if wire.read("the mains jumper") & MAINS else 0
    wire.mark(2, "the start question asked: only the mains read since the first write")
    wire.context[-1] = "chart start"
    wire.conversion(mains, True, "start-up zero conversion")
    records = []
    while wire.peek() is not None and wire.peek()[:3] != ("W", wire.base, LAST):
        wire.context[-1] = f"set {len(records) + 1}"
        wire.conversion(mains, True, "first zero conversion")
        zero = wire.conversion(mains, True, "second zero conversion")
        wire.write(IDLE | STROBE, "set pulse high")
        wire.write(IDLE, "set pulse low")
        record = elapsed_text(len(records) * interval)
        for channel in range(1, channels + 1):
            wire.context.append(f"channel {channel}")
            wire.transfer(0x01 | (channel - 1) << 4, "channel selection")
            wire.conversion(mains, False, "first input conversion")
            record += " " + millivolt_text(wire.conversion(mains, False, "second input conversion") - zero)
            wire.context.pop()
        records.append(record)
    wire.context[-1] = "end"
    wire.write(LAST, "the last write")
    if wire.peek() is not None:
        raise Mismatch(f"{wire.shown(wire.peek())}: an access after the last write")
    return (50 if mains else 60), records


def check_setup(wire, reads):
    """The set-up check; returns the zero conversion's reading."""
    wire.context.append("set-up check")
    wire.write(IDLE, "idle value")
    at_rest = [wire.read(f"status read {n} at rest") for n in range(1, reads + 1)]
    mains = FIFTY_HERTZ if at_rest[0] & MAINS else 0
    zero = wire.conversion(mains, True, "zero conversion")
    wire.write(LAST, "the last write")
    if wire.peek() is not None:
        raise Mismatch(f"{wire.shown(wire.peek())}: an access after the last write")
    return zero


def only_the_port(accesses, base, driver):
    """Drops the kernel's control-register accesses of a ppdev claim; refuses every other stray."""
    data_lines = [i for i, a in enumerate(accesses) if a[0] == "W" and a[1] == base]
    first = data_lines[0] if data_lines else len(accesses)
    kept = []
    for i, access in enumerate(accesses):
        kind, address, value, line = access
        if kind == "M" or address in (base, base + 1):
            kept.append(access)
        elif address == base + 2 and driver == "ppdev" and i < first:
            continue
        elif address == base + 2:
            raise Mismatch(f"line {line}: {kind} 0x{address:x} 0x{value:02x}, an access to the control register"
                           + (" in the run" if driver == "ppdev" else " with direct port I/O"))
        else:
            raise Mismatch(f"line {line}: {kind} 0x{address:x} 0x{value:02x}, not a register of the port at 0x{base:x}")
    return kept


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="what", required=True)
    run = sub.add_parser("run")
    run.add_argument("ports")
    run.add_argument("--base", type=lambda t: int(t, 0), required=True)
    run.add_argument("--driver", choices=["ppdev", "direct"], required=True)
    run.add_argument("--channels", type=int, required=True)
    run.add_argument("--interval", type=int, required=True)
    run.add_argument("--data")
    run.add_argument("--sets", type=int, default=1, help="at least this many whole sets")
    check = sub.add_parser("check")
    check.add_argument("ports")
    check.add_argument("--base", type=lambda t: int(t, 0), required=True)
    check.add_argument("--driver", choices=["ppdev", "direct"], required=True)
    check.add_argument("--reads", type=int, required=True)
    untouched = sub.add_parser("untouched")
    untouched.add_argument("ports")
    args = parser.parse_args()

    try:
        accesses = parse(args.ports)
        if args.what == "untouched":
            touched = [a for a in accesses if a[0] != "M"]
            if touched:
                raise Mismatch(f"{len(touched)} port accesses, the first {Wire(touched, 0).shown(touched[0])}")
            print("the port was not touched")
            return 0
        kept = only_the_port(accesses, args.base, args.driver)
        wire = Wire(kept, args.base)
        if args.what == "check":
            zero = check_setup(wire, args.reads)
            print(f"the set-up check at 0x{args.base:x} as designed: {args.reads} reads at rest, one zero conversion "
                  f"({zero} counts), the lines left at 0")
            return 0
        hertz, records = check_run(wire, args.channels, args.interval)
        if len(records) < args.sets:
            raise Mismatch(f"{len(records)} whole sets, fewer than {args.sets}")
        if args.data:
            expected = "".join(r + "\r\n" for r in records).encode()
            actual = open(args.data, "rb").read()
            if actual != expected:
                raise Mismatch(f"the data file holds {actual!r}, the traffic gives {expected!r}")
        reads = sorted({a[2] for a in kept if a[0] == "R"})
        print(f"{len(records)} whole sets of {args.channels} channels at 0x{args.base:x} as designed; "
              f"{sum(a[0] == 'W' for a in kept)} writes, {sum(a[0] == 'R' for a in kept)} reads "
              f"(status {', '.join(f'0x{r:02x}' for r in reads)}), {len(accesses) - len(kept)} control-register accesses of the "
              f"claim; board set for {hertz} Hz; records: {records}")
        return 0
    except Mismatch as mismatch:
        print(f"{args.ports}: {mismatch}")
        return 1


if __name__ == "__main__":
    sys.exit(main())
