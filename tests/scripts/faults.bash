# Sourced by the fault scripts as `. faults.bash BUILD_DIR`: what sim.bash gives (the programs,
# the scratch directory `work`, `bad`, trace_lines); a logger on a pseudo-terminal
# (tests/scripts/pty_run.py), the checks of its data file, its terminal and its port lines.
scripts_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$scripts_dir/sim.bash" "$1"
command -v python3 >/dev/null || { echo "skip: python3 is missing"; exit 77; }

# start_pty NAME COMMAND...: the command on a new terminal, its files in $work/NAME; waits until
# it runs and sets `pid` to its process id.
start_pty() {
  local name=$1
  shift
  rm -rf "${work:?}/$name"
  mkdir -p "$work/$name"
  mkfifo "$work/$name/keys"
  python3 "$scripts_dir/pty_run.py" "$work/$name" "$@" &
  helper=$!
  pid=
  for _ in $(seq 200); do
    [ -s "$work/$name/pid" ] && pid=$(cat "$work/$name/pid") && break
    sleep 0.05
  done
  [ -n "$pid" ] || bad "$name: the program did not start"
}

# keys NAME BYTES: typed on the terminal (printf escapes allowed). The keys go through a FIFO
# that the terminal's helper reads: once it is gone, a write would wait for ever, so it gives up.
keys() {
  timeout 10 bash -c 'printf "$0" >"$1"' "$2" "$work/$1/keys" || bad "$1: keys not typed: the terminal's helper is gone"
}

# wait_text NAME TEXT [SECONDS]: until the terminal shows TEXT; false after the time.
wait_text() {
  local i
  for i in $(seq $((${3:-20} * 20))); do
    grep -qaF -- "$2" "$work/$1/transcript" 2>/dev/null && return 0
    sleep 0.05
  done
  return 1
}

# wait_file FILE [SECONDS]: until FILE exists and is not empty.
wait_file() {
  local i
  for i in $(seq $((${2:-20} * 20))); do
    [ -s "$1" ] && return 0
    sleep 0.05
  done
  return 1
}

# end_pty NAME [SECONDS]: waits for the end of the program; sets `status`, checks that the
# terminal mode after is the one before. A program still running is killed and reported.
end_pty() {
  local name=$1
  if ! wait_file "$work/$name/status" "${2:-20}"; then
    bad "$name: the program did not end"
    kill -9 "$pid" 2>/dev/null
    wait_file "$work/$name/status" 5
  fi
  # The helper ends with the program; one that does not is killed rather than waited for.
  for _ in $(seq 100); do kill -0 "$helper" 2>/dev/null || break; sleep 0.05; done
  kill -9 "$helper" 2>/dev/null
  wait "$helper" 2>/dev/null
  status=$(cat "$work/$name/status" 2>/dev/null || echo none)
  local before after
  before=$(sed -n 1p "$work/$name/modes" 2>/dev/null)
  after=$(sed -n 2p "$work/$name/modes" 2>/dev/null)
  [ -n "$before" ] && [ "$before" = "$after" ] || bad "$name: the terminal mode was not given back ($before / $after)"
}

# check_records NAME FILE CHANNELS cut|whole: every line a whole record of CHANNELS values ending
# in CR LF, no NUL byte; with `cut` the last line may lack its end (a set cut short by the end).
check_records() {
  local name=$1 file=$2 channels=$3 cut=$4
  [ -f "$file" ] || { bad "$name: no data file $file"; return; }
  if [ "$(tr -cd '\000' <"$file" | wc -c)" -ne 0 ]; then
    bad "$name: NUL bytes in the data file"
    return
  fi
  LC_ALL=C awk -v n="$channels" -v cut="$cut" '
    BEGIN { RS = "\n"; value = "( +[-+][0-9]+\\.[0-9][0-9]| %[-+][0-9]+\\.[0-9][0-9])" }
    { line[NR] = $0 }
    END {
      for (i = 1; i <= NR; i++) {
        text = line[i]
        whole = 0
        if (text ~ /\r$/) {
          text = substr(text, 1, length(text) - 1)
          pattern = "^[-0-9]+:[0-9][0-9]:[0-9][0-9]"
          for (c = 0; c < n; c++) pattern = pattern value
          whole = text ~ (pattern "$")
        }
        if (!whole && !(i == NR && cut == "cut")) { print "line " i ": " line[i]; exit 1 }
      }
    }' "$file" || { bad "$name: a line of $file is not a whole record"; return; }
  # awk takes a last line without its line feed as a line too: a cut record needs `cut`.
  if [ "$cut" = whole ] && [ -s "$file" ] && [ "$(tail -c 1 "$file" | od -An -tx1 | tr -d ' ')" != 0a ]; then
    bad "$name: the file ends inside a record"
  fi
}

# The real veltor with the ppdev stand-in: `preload` for LD_PRELOAD (empty when not built), and
# port_lines FILE, the last byte written to the data register as two hex digits.
preload=
if [ -f "$build/tests/preload/veltor_preload.so" ] && [ -x "$build/veltor" ]; then
  preload=$build/tests/preload/veltor_preload.so
  asan=$(ldd "$build/veltor" | awk '/libasan/ { print $3 }')
  [ -n "$asan" ] && preload="$asan:$preload"
fi
port_lines() { od -An -tx1 "$1" 2>/dev/null | tr -d ' \n'; }
