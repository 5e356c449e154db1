#!/bin/bash
# The dialogue on a real pseudo-terminal: the program's own echo and Backspace, function keys
# dropped from an answer, and Ctrl+C at a question: "*Break*" after the typed characters,
# "Press any key to return to system", one key, exit status 130, and the terminal mode given
# back as it was found.
# Usage: pty_break.sh BUILD_DIR SOURCE_DIR
set -u
build=$1
sim=$build/veltor-sim
[ -x "$sim" ] || { echo "skip: $sim is not built"; exit 77; }
export SDL_VIDEODRIVER=dummy
if ! timeout 10 "$sim" </dev/null 2>/dev/null | grep -q "WELCOME TO THE VELTOR DATA LOGGER"; then
  echo "FAIL: veltor-sim ended before its first question"; exit 1
fi
command -v python3 >/dev/null || { echo "skip: python3 is missing"; exit 77; }

exec python3 - "$sim" <<'PYTHON'
import os, pty, select, sys, time

sim = sys.argv[1]
# The program runs between two readings of the terminal mode, so a mode left behind shows.
script = 'stty -g; "$0"; echo "status=$?"; stty -g'
pid, master = pty.fork()
if pid == 0:
    os.execvp("sh", ["sh", "-c", script, sim])

transcript = b""
def read_until(marker, seconds=10):
    global transcript
    deadline = time.time() + seconds
    while marker not in transcript:
        left = deadline - time.time()
        if left <= 0:
            raise SystemExit("FAIL: timed out waiting for %r; transcript so far:\n%s" % (marker, transcript.decode(errors="replace")))
        ready, _, _ = select.select([master], [], [], left)
        if ready:
            try:
                chunk = os.read(master, 4096)
            except OSError:
                chunk = b""
            if not chunk:
                raise SystemExit("FAIL: the terminal closed waiting for %r:\n%s" % (marker, transcript.decode(errors="replace")))
            transcript += chunk

def type_keys(data):
    for byte in data:
        os.write(master, bytes([byte]))
        time.sleep(0.02)

failures = []
read_until(b"LPT2\r\n? ")
# 3, Backspace, 1, F1 (vt220) and Enter: the answer is 1.
type_keys(b"3\x7f1\x1b[11~\r")
read_until(b"IN WHOLE SECONDS\r\n? ")
port_answer = transcript[transcript.index(b"LPT2\r\n? ") + 8:transcript.index(b"ENTER INTERVAL")]
if port_answer != b"3\b \b1\r\n\r\n":
    failures.append("echo of the port answer is %r, expected 3, erased, 1 and a line end" % port_answer)
if b"WRONG" in transcript:
    failures.append("the answer 1 typed with Backspace and F1 was refused")
type_keys(b"ab")
type_keys(b"\x03")
read_until(b"Press any key to return to system")
if b"? ab*Break*\r\nPress any key to return to system" not in transcript:
    failures.append("the Break text does not follow the typed characters")
time.sleep(0.3)
if b"status=" in transcript:
    failures.append("the program ended before a key was pressed")
type_keys(b"x")
read_until(b"status=")
read_until(b"\n", 5)
while True:
    ready, _, _ = select.select([master], [], [], 5)
    if not ready:
        break
    try:
        chunk = os.read(master, 4096)
    except OSError:
        break
    if not chunk:
        break
    transcript += chunk
os.waitpid(pid, 0)
text = transcript.decode(errors="replace")
lines = [l.strip() for l in text.replace("\r", "").split("\n")]
status_lines = [l for l in lines if l.startswith("status=")]
if status_lines != ["status=130"]:
    failures.append("exit status: %r, expected status=130" % status_lines)
modes = [l for l in lines if l.count(":") > 10]
if len(modes) != 2 or modes[0] != modes[1]:
    failures.append("the terminal mode was not given back as found: %r" % modes)
if failures:
    print("\n".join("FAIL: " + f for f in failures))
    print("transcript:\n" + text)
    sys.exit(1)
print("pty break: ok")
PYTHON
