# Sourced by the measuring scripts: what a running veltor-sim costs, read from /proc, and when its
# sets started, read from its trace.

# CPU time of every thread of `pid` so far, in nanoseconds.
cpu_ns() {
  local total=0 t run
  for t in /proc/"$1"/task/*/schedstat; do
    read -r run _ <"$t" 2>/dev/null && total=$((total + run))
  done
  echo "$total"
}

# Context switches of every thread of `pid` so far: "TID VOLUNTARY NONVOLUNTARY" a line. A
# voluntary switch is a thread going to sleep, so each one is a wake-up to come.
switches() {
  local t
  for t in /proc/"$1"/task/*; do
    awk -v tid="${t##*/}" '/^voluntary_ctxt_switches/ { v = $2 } /^nonvoluntary_ctxt_switches/ { n = $2 }
      END { if (v != "") print tid, v, n }' "$t/status" 2>/dev/null
  done | sort
}

# Wake-ups a second between two `switches` snapshots taken `ns` nanoseconds apart.
wakeups_between() {
  join "$1" "$2" | awk -v t="$3" '
    { v = $4 - $2; n = $5 - $3; tv += v; tn += n; per = per sprintf(" %.2f", v / (t / 1e9)) }
    END { printf "wake-ups %.2f a second over all threads (per thread:%s), preemptions %.2f a second\n",
                 tv / (t / 1e9), per, tn / (t / 1e9) }'
}

# The start of every set in a veltor-sim trace of interval 1 against the instant the logger's
# rounded clock first reached the set's due time: the strobe pulse's rise, placed on the wall clock
# by the trace's $date and on the local time of day by the UTC offset `offset_s` (date +%z in
# seconds). The due time is the reading the previous set started at plus one, reached at its
# first hundredth that rounds to it (halves to even: .50 before an even second, .51 before an odd
# one). Prints the distribution of the lateness and the missed and doubled sets; fails on any.
set_starts() {
  local trace=$1 offset_s=$2 zero
  zero=$(sed -n 's/^\$date \(.*\) \$end$/\1/p' "$trace" | head -1)
  [ -n "$zero" ] || { echo "the trace has no \$date"; return 1; }
  local zero_s zero_ns
  zero_s=$(date -u -d "$zero" +%s) && zero_ns=$(date -u -d "$zero" +%N) || return 1
  awk -v zs="$zero_s" -v zn="$((10#$zero_ns))" -v off="$offset_s" '
    /^#/ { now = substr($0, 2) + 0 }
    /^1d$/ {
      ns = zn + now; s = zs + int(ns / 1e9); f = (ns % 1e9) / 1e9
      tod = (s + off) % 86400 + f
      h = int(tod * 100); whole = int(h / 100); r = h % 100
      reading = (r > 50 || (r == 50 && whole % 2 == 1)) ? whole + 1 : whole
      if (n > 0) {
        step = (reading - last + 86400) % 86400
        if (step == 0) doubled++
        if (step > 1) missed += step - 1
        due = last + 1; if (due > 86399) due -= 86400
        at = due % 2 == 0 ? due - 0.5 : due - 0.49; if (at < 0) at = 0
        late = tod - at; if (late < -43200) late += 86400
        lates[++m] = late * 1000
      }
      last = reading; n++
    }
    END {
      if (m == 0) { print "set starts: none measured"; exit 1 }
      # insertion sort is plenty for some hundreds of sets
      for (i = 2; i <= m; i++) { v = lates[i]; for (j = i - 1; j >= 1 && lates[j] > v; j--) lates[j + 1] = lates[j]; lates[j + 1] = v }
      split("0.5 0.9 0.99", q, " "); split("p50 p90 p99", name, " ")
      printf "set start after the due instant, %d sets: min %.3f ms", m, lates[1]
      for (i = 1; i <= 3; i++) { k = int(q[i] * m + 0.999999); if (k < 1) k = 1; printf ", %s %.3f ms", name[i], lates[k] }
      printf ", max %.3f ms; missed %d, doubled %d\n", lates[m], missed, doubled
      exit (missed + doubled) != 0 || lates[1] < 0
    }' "$trace"
}

# The UTC offset of the local time now, in seconds (+0100 is 3600).
utc_offset_s() {
  local z sign
  z=$(date +%z); sign=${z:0:1}; z=${z:1}
  echo "$((${sign}1 * (10#${z:0:2} * 3600 + 10#${z:2:2} * 60)))"
}
