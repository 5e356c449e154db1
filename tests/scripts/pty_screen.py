#!/usr/bin/env python3
"""What a terminal of a size shows after the bytes of a transcript, by a terminal emulator (pyte).

Usage: pty_screen.py TRANSCRIPT COLUMNS ROWS [OFFSET]
  Prints the screen's rows, trailing blanks cut, after the transcript's bytes from OFFSET on (0:
  all of them; a later offset for what a program drew once the terminal changed size).
Usage: pty_screen.py TRANSCRIPT COLUMNS ROWS OFFSET --cell COLUMN ROW
  Prints the cell at COLUMN, ROW (from 0): its character as U+XXXX, its colour (pyte's name or
  RRGGBB; "default") and "reverse" or "plain".
"""
import sys

import pyte

transcript, columns, rows = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
offset = int(sys.argv[4]) if len(sys.argv) > 4 else 0
with open(transcript, "rb") as f:
    f.seek(offset)
    data = f.read()
screen = pyte.Screen(columns, rows)
pyte.ByteStream(screen).feed(data)
if len(sys.argv) > 5 and sys.argv[5] == "--cell":
    cell = screen.buffer[int(sys.argv[7])][int(sys.argv[6])]
    print("U+%04X" % ord(cell.data[0]), cell.fg, "reverse" if cell.reverse else "plain")
else:
    for line in screen.display:
        print(line.rstrip())
