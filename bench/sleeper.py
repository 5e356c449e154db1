#!/usr/bin/env python3
"""A plain sleeper, for comparison with the logger's set starts: it sleeps to every quarter second
of the wall clock for SECONDS and prints how late it woke (p50, p90, p99, max), which is what the
machine's scheduling gives any thread at the time. Usage: bench/sleeper.py SECONDS"""
import math
import sys
import time

seconds = float(sys.argv[1])
late = []
end = time.time() + seconds
while time.time() < end:
    target = math.floor(time.time() * 4 + 1) / 4
    time.sleep(max(0.0, target - time.time()))
    late.append((time.time() - target) * 1000)
late.sort()
pick = lambda q: late[min(len(late) - 1, math.ceil(q * len(late)) - 1)]
print("a plain sleeper at the same time, %d wake-ups: p50 %.3f ms, p90 %.3f ms, p99 %.3f ms, max %.3f ms"
      % (len(late), pick(0.5), pick(0.9), pick(0.99), late[-1]))
