#!/usr/bin/env python3
"""Runs a command on a new pseudo-terminal, between two readings of the terminal's mode.

Usage: pty_run.py DIR COMMAND [ARGUMENT...]

DIR receives, as the run goes:
  tty         the terminal's device name
  pid         the command's process id, once it runs
  transcript  everything the command writes to the terminal
  keys        a named pipe: bytes written to it are typed on the terminal
  modes       `stty -g` before the command and after it, one line each
  status      the command's exit status as the shell gives it (128 + N after signal N)
The helper ends once the command and the shell around it have.
"""
import os
import select
import sys

directory = sys.argv[1]
command = sys.argv[2:]
keys_path = os.path.join(directory, "keys")
if not os.path.exists(keys_path):
    os.mkfifo(keys_path)

master, slave = os.openpty()
with open(os.path.join(directory, "tty"), "w") as f:
    f.write(os.ttyname(slave) + "\n")

# The shell is the session leader and the command runs in its foreground process group, with the
# terminal as stdin, as at an interactive prompt (a shell without job control would give an
# asynchronous command /dev/null for stdin: the terminal goes through descriptor 3).
script = (
    'd=$1; shift; stty -g >"$d/modes"; exec 3<&0; "$@" <&3 3<&- & echo $! >"$d/pid.new"; mv "$d/pid.new" "$d/pid"; '
    'wait $!; echo $? >"$d/status.new"; stty -g >>"$d/modes"; mv "$d/status.new" "$d/status"'
)
child = os.fork()
if child == 0:
    os.close(master)
    os.login_tty(slave)
    os.execvp("sh", ["sh", "-c", script, "sh", directory] + command)
os.close(slave)

keys = os.open(keys_path, os.O_RDWR | os.O_NONBLOCK)
with open(os.path.join(directory, "transcript"), "ab", buffering=0) as transcript:
    while True:
        ready, _, _ = select.select([master, keys], [], [], 0.5)
        if keys in ready:
            data = os.read(keys, 4096)
            # Typed a byte at a time, as a person would; a terminal in raw mode sees each.
            for byte in data:
                os.write(master, bytes([byte]))
        if master in ready:
            try:
                data = os.read(master, 4096)
            except OSError:
                data = b""
            if not data:
                break
            transcript.write(data)
        done, _ = os.waitpid(child, os.WNOHANG)
        if done == child:
            # What is still buffered on the terminal.
            while select.select([master], [], [], 0.2)[0]:
                try:
                    data = os.read(master, 4096)
                except OSError:
                    break
                if not data:
                    break
                transcript.write(data)
            break
try:
    os.waitpid(child, 0)
except ChildProcessError:
    pass
