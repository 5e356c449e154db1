#!/usr/bin/env bash
# An independent decoder reads the link: veltor-sim runs the chart with a trace of the port lines,
# and sigrok-cli's SPI decoder (mode 0, select active low) must find in it the command bytes of a
# set and the reply bytes of its conversions, as the simulated board's signals give them.
# Usage: sigrok_decode.sh BUILD_DIR SOURCE_DIR
set -u
build=${1:?build directory}
exe=$build/veltor-sim
if [ ! -x "$exe" ]; then
  echo "skipped: $exe is not built"
  exit 77
fi
if ! command -v sigrok-cli >/dev/null || ! sigrok-cli -P spi --show >/dev/null 2>&1; then
  echo "skipped: sigrok-cli with its SPI decoder is not installed (Debian package sigrok-cli)"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Zero offset 5 counts; channel 1 at 100 mV gives 6405 counts (0x01905), channel 2 at -50 mV
# gives -3195 (0x1F385 as 17 bits).
{ printf '1\n1\n2\nN\nY\n'; sleep 3; printf '\033OP'; sleep 2; } |
  SDL_VIDEODRIVER=dummy timeout 60 "$exe" --trace "$work/run.vcd" --zero 5 --channel 1=dc:100 --channel 2=dc:-50 \
    >"$work/out" 2>"$work/err"
status=$?
if [ "$status" -ne 0 ]; then
  echo "FAIL: veltor-sim ended with exit status $status"
  cat "$work/out" "$work/err"
  exit 1
fi

# At one sample a nanosecond, seconds of a trace are billions of samples: compress the quiet
# stretches between sets (the decoder needs the edges only).
decode() {
  sigrok-cli -I vcd:compress=1000 -i "$work/run.vcd" \
    -P spi:clk=clk:mosi=mosi:miso=miso:cs=cs:cs_polarity=active-low:cpol=0:cpha=0 -A "spi=$1" |
    sed -n 's/^spi-1: //p'
}
decode mosi-data >"$work/mosi" || { echo "FAIL: sigrok-cli could not decode the trace"; exit 1; }
decode miso-data >"$work/miso"
if [ ! -s "$work/mosi" ] || [ "$(wc -l <"$work/mosi")" -ne "$(wc -l <"$work/miso")" ]; then
  echo "FAIL: the decoder found $(wc -l <"$work/mosi") command and $(wc -l <"$work/miso") reply bytes"
  exit 1
fi
# One line of COMMAND/REPLY pairs, a blank before each.
pairs=" $(paste -d/ "$work/mosi" "$work/miso" | tr '\n' ' ')"

failures=0
expect() {
  local what=$1 sequence=$2
  if [[ "$pairs" =~ $sequence ]]; then
    echo "found $what: ${BASH_REMATCH[0]}"
  else
    echo "FAIL: no $what ($sequence)"
    failures=$((failures + 1))
  fi
}
# The start reply means nothing; each read-out reply is the byte the one before it addressed.
expect "zero conversion at 50 Hz" " D0/[0-9A-F]{2} 54/05 52/00 52/00 "
expect "channel 1 input conversion" " 01/[0-9A-F]{2} C0/[0-9A-F]{2} 44/05 42/19 42/00 C0/[0-9A-F]{2} 44/05 42/19 42/00 "
expect "channel 2 input conversion" " 11/[0-9A-F]{2} C0/[0-9A-F]{2} 44/85 42/F3 42/FF C0/[0-9A-F]{2} 44/85 42/F3 42/FF "
expect "a whole set" " D0/[0-9A-F]{2} 54/05 52/00 52/00 D0/[0-9A-F]{2} 54/05 52/00 52/00 01/[0-9A-F]{2} C0/[0-9A-F]{2} 44/05 42/19 42/00 C0/[0-9A-F]{2} 44/05 42/19 42/00 11/[0-9A-F]{2} C0/[0-9A-F]{2} 44/85 42/F3 42/FF C0/[0-9A-F]{2} 44/85 42/F3 42/FF "
# Nothing else went over the link: every command byte is one of a 50 Hz set's.
others=$(grep -cvxE 'D0|54|52|01|11|C0|44|42' "$work/mosi")
[ "$others" -eq 0 ] || { echo "FAIL: $others command bytes that no set sends"; failures=$((failures + 1)); }

if [ "$failures" -ne 0 ]; then
  echo "decoded: $pairs"
  exit 1
fi
echo "sigrok-cli decoded $(wc -l <"$work/mosi") transfers of the trace as the link sent them"
