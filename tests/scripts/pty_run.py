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
  control     a named pipe of lines to the terminal: "size COLUMNS ROWS" sets its size (the
              kernel tells the foreground programs with SIGWINCH), "hangup" closes its master
              side, as a connection that is lost
The terminal starts at PTY_SIZE=COLUMNSxROWS when that is set. The helper ends once the command
and the shell around it have.
"""
import fcntl
import os
import select
import struct
import sys
import termios

directory = sys.argv[1]
command = sys.argv[2:]
keys_path = os.path.join(directory, "keys")
if not os.path.exists(keys_path):
    os.mkfifo(keys_path)

control_path = os.path.join(directory, "control")
if not os.path.exists(control_path):
    os.mkfifo(control_path)


def set_size(fd, columns, rows):
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))


master, slave = os.openpty()
if os.environ.get("PTY_SIZE"):
    size_columns, size_rows = (int(n) for n in os.environ["PTY_SIZE"].split("x"))
    set_size(slave, size_columns, size_rows)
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
control = os.open(control_path, os.O_RDWR | os.O_NONBLOCK)
control_text = b""
hung_up = False
with open(os.path.join(directory, "transcript"), "ab", buffering=0) as transcript:
    while not hung_up:
        ready, _, _ = select.select([master, keys, control], [], [], 0.5)
        if control in ready:
            control_text += os.read(control, 4096)
            while b"\n" in control_text:
                line, control_text = control_text.split(b"\n", 1)
                words = line.decode().split()
                if words[:1] == ["size"]:
                    set_size(master, int(words[1]), int(words[2]))
                elif words == ["hangup"]:
                    os.close(master)
                    hung_up = True
                    break
            if hung_up:
                break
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
