#!/usr/bin/env python3
"""Two hundred veltor-sim runs on pseudo-terminals, each hit by one signal at a random moment.

Usage: random_signals.py BUILD_DIR SOURCE_DIR [RUNS]

Each run logs four channels at interval -1 or 1 (a quarter of them with a trace) and gets SIGTERM,
SIGHUP, SIGINT, SIGQUIT, SIGPIPE or SIGUSR1 from 0 to 3 s after its first question. A run the
signal does not end (SIGPIPE, SIGINT once the chart runs) is ended by F1. Every run must leave a
data file of whole records (at most the last one without its line end, and no NUL byte), the
terminal in the mode it was found in, and the status the signal calls for; a traced run that
ended through its own end has the port lines at 0. Several runs go at once.
"""
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

build, source = sys.argv[1], sys.argv[2]
runs = int(sys.argv[3]) if len(sys.argv) > 3 else 200
sim = os.path.join(build, "veltor-sim")
pty_run = os.path.join(source, "scripts", "pty_run.py")
if not os.access(sim, os.X_OK):
    print("skip: veltor-sim is not built")
    sys.exit(77)

SIGNALS = ["TERM", "HUP", "INT", "QUIT", "PIPE", "USR1"]
RECORD = re.compile(rb"^[-0-9]+:[0-9]{2}:[0-9]{2}(( +[-+][0-9]+\.[0-9]{2})|( %[-+][0-9]+\.[0-9]{2})){4}$")
F1 = b"\x1bOP"
work = tempfile.mkdtemp(prefix="veltor-signals-")
seed = int(os.environ.get("VELTOR_SEED", str(int(time.time()))))
random.seed(seed)
failures = []
lock = threading.Lock()


def wait_for(predicate, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(0.05)
    return predicate()


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return b""


def type_keys(directory, data):
    with open(os.path.join(directory, "keys"), "wb") as keys:
        keys.write(data)


def record_problems(data):
    if b"\0" in data:
        return "NUL bytes in the data file"
    lines = data.split(b"\r\n")
    # The text after the last CR LF: nothing, or one record cut short by the end.
    for number, line in enumerate(lines[:-1], 1):
        if not RECORD.match(line):
            return "line %d is not a whole record: %r" % (number, line)
    if b"\n" in lines[-1] or b"\r" in lines[-1]:
        return "the last line is broken: %r" % lines[-1]
    return None


def trace_lines(path):
    last = {}
    for line in read(path).splitlines():
        if len(line) == 2 and line[:1] in (b"0", b"1") and line[1:] in b"abcdef":
            last[line[1:]] = line[:1]
    return b"".join(last.get(k, b"?") for k in (b"a", b"b", b"c", b"d", b"e", b"f"))


def one_run(index, which, delay, interval, traced):
    name = "run%03d" % index
    directory = os.path.join(work, name)
    os.mkdir(directory)
    data = os.path.join(directory, "data.dat")
    trace = os.path.join(directory, "trace.vcd")
    command = [sys.executable, pty_run, directory, sim] + (["--trace", trace] if traced else [])
    what = "%s: SIG%s at %.2f s, interval %d%s" % (name, which, delay, interval, ", traced" if traced else "")
    problems = []
    helper = subprocess.Popen(command, env=dict(os.environ, SDL_VIDEODRIVER="dummy"))
    try:
        if not wait_for(lambda: b"LPT2" in read(os.path.join(directory, "transcript")), 30):
            problems.append("no first question")
        else:
            pid = int(read(os.path.join(directory, "pid")))
            asked = time.monotonic()
            type_keys(directory, b"1\r%d\r4\rY\r%s\rY\r" % (interval, data.encode()))
            time.sleep(max(0.0, asked + delay - time.monotonic()))
            os.kill(pid, getattr(signal, "SIG" + which))
            status_file = os.path.join(directory, "status")
            if not wait_for(lambda: os.path.exists(status_file), 2.5):
                # Not an end: SIGPIPE always, SIGINT once the chart runs. F1 (or any key after a
                # Break) ends it.
                type_keys(directory, F1)
                if not wait_for(lambda: os.path.exists(status_file), 20):
                    problems.append("did not end")
                    os.kill(pid, signal.SIGKILL)
                    wait_for(lambda: os.path.exists(status_file), 10)
        helper.wait(timeout=30)
    except Exception as error:  # a broken run is a failure, not the end of the loop
        problems.append("harness: %r" % error)
        helper.kill()
    transcript = read(os.path.join(directory, "transcript"))
    status = read(os.path.join(directory, "status")).strip().decode() or "none"
    expected = {"USR1": {str(128 + signal.SIGUSR1)}, "INT": {"0", "130"}}.get(which, {"0"})
    if status not in expected:
        problems.append("exit status %s, expected %s" % (status, " or ".join(sorted(expected))))
    if status == "130" and b"*Break*" not in transcript:
        problems.append("status 130 without the Break")
    modes = read(os.path.join(directory, "modes")).decode(errors="replace").split()
    if len(modes) != 2 or modes[0] != modes[1]:
        problems.append("the terminal mode was not given back: %r" % modes)
    if os.path.exists(data):
        problem = record_problems(read(data))
        if problem:
            problems.append(problem)
    elif b"PRESS Y TO START" in transcript:
        problems.append("no data file after the dialogue")
    if traced and status == "0" and trace_lines(trace) != b"000000":
        problems.append("the port lines end at %s" % trace_lines(trace).decode())
    with lock:
        if problems:
            failures.append("%s: %s" % (what, "; ".join(problems)))
        else:
            shutil.rmtree(directory, ignore_errors=True)


def worker(queue):
    while True:
        with lock:
            if not queue:
                return
            run = queue.pop()
        one_run(*run)


started = time.monotonic()
# Drawn before the runs start, so that a seed gives the same runs whatever the threads do.
queue = [(i, random.choice(SIGNALS), random.uniform(0, 3), random.choice([-1, 1]), random.random() < 0.25)
         for i in range(runs, 0, -1)]
workers = [threading.Thread(target=worker, args=(queue,)) for _ in range(int(os.environ.get("VELTOR_JOBS", "6")))]
for w in workers:
    w.start()
for w in workers:
    w.join()
print("%d runs in %.0f s (seed %d)" % (runs, time.monotonic() - started, seed))
if failures:
    print("\n".join("FAIL: " + f for f in failures))
    print("kept in " + work)
    sys.exit(1)
shutil.rmtree(work, ignore_errors=True)
print("random signals: ok")
