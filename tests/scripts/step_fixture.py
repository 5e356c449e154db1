#!/usr/bin/env python3
"""The view's fixture on standard output: 600 records a second apart, channel 1 stepping from 100
to 500 mV at 00:05:00, channel 2 at -200 mV but for one record of 1500 mV at 00:06:57."""


def value(v):
    return " %%%+.2f" % v if abs(v) >= 1000 else "%+8.2f" % v


for t in range(600):
    one = 100.0 if t < 300 else 500.0
    two = 1500.0 if t == 417 else -200.0
    print("%02d:%02d:%02d%s%s" % (t // 3600, t // 60 % 60, t % 60, value(one), value(two)), end="\r\n")
