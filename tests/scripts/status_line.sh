#!/bin/bash
# The status line on a real pseudo-terminal while the chart runs: present and rewritten in place
# at each set (elapsed time, readouts, data file and records, the keys), F2 and F1 typed in the
# terminal still act, it stays as the last line at the end with the terminal mode given back,
# it keeps to the terminal's width, a report on stderr gets a line of its own above it; and
# nothing of it when stdout is a pipe.
# Usage: status_line.sh BUILD_DIR SOURCE_DIR
set -u
build=$1
sim=$build/veltor-sim
[ -x "$sim" ] || { echo "skip: $sim is not built"; exit 77; }
command -v python3 >/dev/null || { echo "skip: python3 is missing"; exit 77; }
export SDL_VIDEODRIVER=dummy
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# On a pipe: the dialogue as ever, no status line.
(printf '1\n1\n1\nY\n%s\nY\n' "$work/pipe.dat"; sleep 2.5; printf '\033OP') |
  timeout 30 "$sim" >"$work/pipe.out" 2>/dev/null
pipe_status=$?
fail=0
[ "$pipe_status" -eq 0 ] || { echo "FAIL: on a pipe the run ended with status $pipe_status"; fail=1; }
if grep -aq -e 'F1 ends' -e $'\e\\[K' "$work/pipe.out"; then
  echo "FAIL: a status line on a pipe:"; cat -A "$work/pipe.out" | tail -3; fail=1
fi
tail -n 1 "$work/pipe.out" | grep -qx '? Y' || { echo "FAIL: on a pipe, the output does not end with the start answer"; fail=1; }

python3 - "$sim" "$work" <<'PYTHON' || fail=1
import fcntl, os, pty, re, select, struct, sys, termios, time

sim, work = sys.argv[1], sys.argv[2]
failures = []

class Session:
    """veltor-sim on a pseudo-terminal of `columns` columns, between two readings of its mode."""
    def __init__(self, columns, options):
        script = 'stty -g; "$0" "$@"; echo "status=$?"; stty -g'
        self.pid, self.master = pty.fork()
        if self.pid == 0:
            os.execvp("sh", ["sh", "-c", script, sim] + options)
        fcntl.ioctl(self.master, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))
        self.transcript = b""

    def read_until(self, pattern, seconds=20, since=0):
        deadline = time.time() + seconds
        while not re.search(pattern, self.transcript[since:]):
            left = deadline - time.time()
            if left <= 0:
                raise SystemExit("FAIL: timed out waiting for %r; transcript:\n%r" % (pattern, self.transcript[-1500:]))
            ready, _, _ = select.select([self.master], [], [], left)
            if ready:
                try:
                    chunk = os.read(self.master, 4096)
                except OSError:
                    chunk = b""
                if not chunk:
                    raise SystemExit("FAIL: the terminal closed waiting for %r:\n%r" % (pattern, self.transcript[-1500:]))
                self.transcript += chunk

    def answer(self, *answers):
        for text in answers:
            self.read_until(rb"\? $")
            os.write(self.master, text.encode() + b"\r")

    def finish(self):
        self.read_until(rb"status=\d+\r\n.*:.*:.*\r\n", 20)
        os.waitpid(self.pid, 0)
        return self.transcript.decode(errors="replace")

    def status_lines(self):
        """Every status line drawn, without its carriage return and erase (a wipe draws none)."""
        return [m.decode() for m in re.findall(rb"\r([^\r\n]+)\x1b\[K", self.transcript)]

def mode_given_back(text):
    modes = [l for l in text.replace("\r", "").split("\n") if re.fullmatch(r"[0-9a-f]+(:[0-9a-f]+){10,}", l)]
    return len(modes) == 2 and modes[0] == modes[1]

# A logging run of two channels at one set a second: F2 after three sets, F1 two sets later.
data = os.path.join(work, "pty.dat")
s = Session(200, ["--channel", "1=dc:12.5", "--channel", "2=dc:600"])
s.answer("1", "1", "2", "Y", data, "Y")
line = lambda t, n: rb"\r%s at [0-2]\d:[0-5]\d:[0-6]\d  1  \+12\.50mV  2 \+600\.00mV OVERRANGE  %s: %d records?  F1 ends, F2 restarts\x1b\[K" % (
    t, re.escape(data.encode()), n)
s.read_until(line(b"00:00:00", 1))
s.read_until(line(b"00:00:02", 3))
os.write(s.master, b"\x1b[12~")  # F2
restart = len(s.transcript)
s.read_until(line(b"00:00:00", 1) + rb".*" + line(b"00:00:01", 2), since=restart)
os.write(s.master, b"\x1bOP")  # F1
text = s.finish()
drawn = s.status_lines()
if not drawn or not all(l.endswith("F1 ends, F2 restarts") for l in drawn):
    failures.append("a status line is not whole: %r" % drawn)
if any("\n" in l for l in drawn):
    failures.append("a status line holds a line end")
# The last one stays, ended by a line end, and nothing follows it but the shell's own lines.
tail = s.transcript[s.transcript.rindex(b"\x1b[K") + 3:]
if not re.match(rb"\r\nstatus=0\r\n", tail):
    failures.append("the run does not end with its last status line and status 0: %r" % tail[:80])
if not mode_given_back(text):
    failures.append("the terminal mode was not given back as found")
records = open(data, "rb").read().count(b"\r\n")
last = re.search(r"(\d+) records?", drawn[-1]) if drawn else None
if not last or int(last.group(1)) != records:
    failures.append("the last status line says %r, the file holds %d records" % (drawn[-1:], records))

# A narrow terminal: the line is cut one short of the width, so it never wraps.
s = Session(40, ["--absent"])
s.answer("1", "1", "4", "N", "Y")
s.read_until(rb"\r00:00:01[^\r]*\x1b\[K")
os.write(s.master, b"\x1bOP")
text = s.finish()
drawn = s.status_lines()
if not drawn or any(len(l) != 39 for l in drawn):
    failures.append("on 40 columns the status lines are %r" % [len(l) for l in drawn])
# The absent board's warning came on stderr, the same terminal: the status line was wiped for it
# and drawn again below it.
warning = rb"\r00:00:00 [^\r]*\x1b\[K\r\x1b\[Kveltor: the board's data line rests high during a whole set: is the board connected and powered\?\r\n\r00:00:00 [^\r]*\x1b\[K\r00:00:01"
if not re.search(warning, s.transcript):
    failures.append("the warning does not stand on a line of its own above the status line:\n%r" % s.transcript[-600:])

if failures:
    print("\n".join("FAIL: " + f for f in failures))
    sys.exit(1)
PYTHON

[ "$fail" -eq 0 ] && echo "status line: in place on a terminal, the keys act, it stays at the end, none on a pipe"
exit "$fail"
