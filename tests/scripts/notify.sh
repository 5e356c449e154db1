#!/bin/bash
# systemd's notify protocol from the real veltor-sim, received on a datagram socket the test
# listens on: READY=1 with the first set, STATUS= naming the last set's values as the data file
# has them, WATCHDOG=1 after each set where a watchdog is asked for, STOPPING=1 at the end; and not
# one message without NOTIFY_SOCKET.
# Usage: notify.sh BUILD_DIR SOURCE_DIR
set -u
. "$(dirname "$0")/sim.bash" "$1"
command -v python3 >/dev/null || { echo "skip: python3 is missing"; exit 77; }

python3 - "$sim" "$work" <<'PYTHON' || fail=1
import os, re, select, socket, subprocess, sys, time

sim, work = sys.argv[1], sys.argv[2]
failures = []

def run(name, environment):
    """A run of four records on a listened socket; the messages received and the data file."""
    path = os.path.join(work, name + ".sock")
    listener = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
    listener.bind(path)
    data = os.path.join(work, name + ".dat")
    env = {k: v for k, v in os.environ.items() if k not in ("NOTIFY_SOCKET", "WATCHDOG_USEC", "WATCHDOG_PID")}
    env.update({k: v.replace("SOCKET", path) for k, v in environment.items()})
    logger = subprocess.Popen([sim, "--no-window", "--conversion-ms", "0", "--channel", "1=dc:12.5",
                               "--channel", "2=dc:-300"], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, env=env)
    logger.stdin.write(("1\n1\n2\nY\n%s\nY\n" % data).encode())
    logger.stdin.flush()
    messages = []
    deadline = time.time() + 15
    def receive(timeout):
        while select.select([listener], [], [], timeout)[0]:
            messages.append(listener.recv(4096).decode())
            timeout = 0
    while time.time() < deadline:
        receive(0.1)
        if os.path.exists(data) and open(data, "rb").read().count(b"\n") >= 4:
            break
    logger.stdin.write(b"\x1bOP")  # F1
    logger.stdin.close()
    status = logger.wait(timeout=10)
    receive(0.5)
    listener.close()
    if status != 0:
        failures.append("%s: exit status %d" % (name, status))
    return messages, open(data, "rb").read().decode().split("\r\n")[:-1]

messages, records = run("watched", {"NOTIFY_SOCKET": "SOCKET", "WATCHDOG_USEC": "30000000"})
if len(records) < 4:
    failures.append("only %d records" % len(records))
if not messages or not messages[0].startswith("READY=1\n"):
    failures.append("the first message is not READY=1: %r" % messages[:1])
if sum(m.count("READY=1") for m in messages) != 1:
    failures.append("READY=1 more than once")
pings = sum(m.count("WATCHDOG=1\n") for m in messages)
if pings != len(records):
    failures.append("%d WATCHDOG=1 for %d sets" % (pings, len(records)))
if not messages or messages[-1] != "STOPPING=1\n":
    failures.append("the last message is not STOPPING=1: %r" % messages[-1:])
statuses = [line[7:] for m in messages for line in m.split("\n") if line.startswith("STATUS=")]
# STATUS=00:00:03 at 23:47:16  1  +12.50mV  2 -300.00mV  ...: the last one is the last record's.
last = re.match(r"(\d\d:\d\d:\d\d) at \d\d:\d\d:\d\d  1 +(\S+)mV  2 +(\S+)mV  .*: (\d+) records$",
                statuses[-1] if statuses else "")
if not last or last.groups() != tuple(records[-1].split()) + (str(len(records)),):
    failures.append("the last STATUS %r is not the last record %r" % (statuses[-1:], records[-1:]))

messages, records = run("unwatched", {})
if messages:
    failures.append("messages without NOTIFY_SOCKET: %r" % messages)
if len(records) < 4:
    failures.append("without NOTIFY_SOCKET: only %d records" % len(records))

for f in failures:
    print("FAIL:", f)
sys.exit(1 if failures else 0)
PYTHON

[ "$fail" -eq 0 ] && echo "notify: READY, STATUS, WATCHDOG and STOPPING as the service manager hears them"
exit "$fail"
