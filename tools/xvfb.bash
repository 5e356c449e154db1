# Sourced by scripts that need a virtual X display: start_xvfb DIR starts Xvfb on a display that
# is free (Xvfb picks it), sets xvfb_pid and exports DISPLAY. The caller kills xvfb_pid.
start_xvfb() {
  local dir=$1
  exec 4>"$dir/display"
  Xvfb -displayfd 4 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  exec 4>&-
  # Xvfb names its display once it listens; on a loaded machine that can take seconds.
  for _ in $(seq 300); do [ -s "$dir/display" ] && break; sleep 0.1; done
  [ -s "$dir/display" ] || echo "start_xvfb: Xvfb named no display within 30 s" >&2
  export DISPLAY=":$(cat "$dir/display")"
}

# wait_window TITLE_REGEX [TENTHS]: until a window whose title matches is on the display (10 s
# unless told, in tenths of a second); sets `window` to its id, empty when none came.
wait_window() {
  window=
  for _ in $(seq "${2:-100}"); do
    window=$(xdotool search --name "$1" 2>/dev/null | head -1)
    [ -n "$window" ] && return 0
    sleep 0.1
  done
  return 1
}
