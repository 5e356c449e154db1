# Sourced by scripts that need a virtual X display (they need Xvfb and xdotool).

# start_xvfb DIR: starts Xvfb with a 1280x1024 screen on a display that is free (Xvfb picks it and
# names it on -displayfd, so that scripts run side by side never meet on one), waits until it
# answers, sets xvfb_pid and exports DISPLAY; Xvfb's own messages go to DIR/xvfb.log. A server
# that names no display or does not answer is replaced, twice at most; then it returns 1, saying
# why on stderr. The caller kills xvfb_pid.
start_xvfb() {
  local dir=$1 attempt
  for attempt in 1 2 3; do
    rm -f "$dir/display"
    exec 4>"$dir/display"
    # -noreset: by default the server starts itself again when its last client leaves, and a
    # program that connects meanwhile is refused (between two xdotool calls, say).
    Xvfb -displayfd 4 -noreset -screen 0 1280x1024x24 -nolisten tcp >"$dir/xvfb.log" 2>&1 &
    xvfb_pid=$!
    exec 4>&-
    # Xvfb names its display once it listens; on a loaded machine that can take seconds.
    for _ in $(seq 300); do
      [ -s "$dir/display" ] && break
      kill -0 "$xvfb_pid" 2>/dev/null || break
      sleep 0.1
    done
    export DISPLAY=":$(cat "$dir/display" 2>/dev/null)"
    if [ "$DISPLAY" != : ]; then
      for _ in $(seq 100); do
        xdotool getdisplaygeometry >/dev/null 2>&1 && return 0
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.1
      done
    fi
    echo "start_xvfb: try $attempt: Xvfb (pid $xvfb_pid, $(kill -0 "$xvfb_pid" 2>/dev/null && echo running ||
      echo ended)) named display '${DISPLAY#:}' and did not answer there; its log: $(tail -n 3 "$dir/xvfb.log" | tr '\n' ' ')" >&2
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  done
  xvfb_pid=
  return 1
}

# wait_window TITLE_REGEX [SECONDS] [PID]: until a shown window whose title matches (of PID, when
# given) has stayed the same window for a moment: SDL may make its window again as it opens, and
# a window seen then is gone a moment later. Sets `window` to its id. Waits 30 s unless told, or
# until PID has ended; then says on stderr what it saw and returns 1.
wait_window() {
  local regex=$1 tenths=$((${2:-30} * 10)) pid=${3:-} first
  local search=(xdotool search --onlyvisible ${pid:+--pid "$pid"} --name "$regex")
  window=
  for _ in $(seq "$tenths"); do
    first=$("${search[@]}" 2>/dev/null | tail -1)
    if [ -n "$first" ]; then
      sleep 0.3
      window=$("${search[@]}" 2>/dev/null | tail -1)
      [ "$window" = "$first" ] && xdotool getwindowname "$window" >/dev/null 2>&1 && return 0
      window=
    fi
    if [ -n "$pid" ] && ! kill -0 "$pid" 2>/dev/null; then
      echo "wait_window: process $pid ended before a window titled /$regex/ was shown" >&2
      return 1
    fi
    sleep 0.1
  done
  echo "wait_window: no window titled /$regex/${pid:+ of process $pid} was shown within ${2:-30} s;" \
    "${pid:+the process is $(sed -n 's/^State:\t//p' "/proc/$pid/status" 2>/dev/null) in $(cat "/proc/$pid/wchan" 2>/dev/null);}" \
    "$(xvfb_state)" >&2
  return 1
}

# xvfb_state: a line on the X server of DISPLAY and the windows it shows, for a failure's message.
xvfb_state() {
  if xdotool getdisplaygeometry >/dev/null 2>&1; then
    echo "the X server at $DISPLAY answers; its named windows: $(xdotool search --name . getwindowname %@ 2>/dev/null | tr '\n' '|')"
  else
    echo "the X server at $DISPLAY (pid ${xvfb_pid:-unknown}, $(kill -0 "${xvfb_pid:-0}" 2>/dev/null && echo running || echo ended)) does not answer"
  fi
}
