#!/usr/bin/env bash
# The Manchester, Modified Miller and Wiegand plug-ins through plugrun on raw captures of 100
# million samples, side by side in one run with sigrok-cli's decoder of the protocol where it has
# one (miller, wiegand): seconds and peak memory of both, plugrun's decode time alone (--time), and
# the count of frames both found.
#   bench/plugrun_line_codes.sh [build folder (build-bench)] [samples (100000000)]
# The build folder holds a Release build: scripts/build build-bench -DVYN_BUILD_BENCH=ON
# -DVYN_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=Release (the targets plugrun, Manchester, Miler, Wiegand).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$root/${1:-build-bench}/bin
samples=${2:-100000000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen
exec 3>&1

# A generated stretch repeated to the sample count (each stretch begins and ends idle).
make_capture() {  # stretch out
  python3 "$root/bench/tile_capture.py" "$1" "$2" "$samples"
}

measure() {  # name command...
  local name=$1; shift
  /usr/bin/time -v -o "$work/time" "$@"
  local peak seconds
  peak=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time")
  seconds=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/time")
  printf '  %-32s %10s  peak %6d MB\n' "$name" "$seconds" $((peak / 1024)) >&3
}

words=$(python3 -c 'import random; random.seed(5); print(",".join("0x%02X" % random.randrange(256) for _ in range(64)))')
frames=$(python3 -c 'import random; random.seed(5); print(",".join("0x%06X" % random.randrange(1 << 24) for _ in range(16)))')

bench() {  # name plugin generator-args sigrok-decoder(or -) sigrok-annotation frames-pattern
  local name=$1 plugin=$2 gen=$3 peer=$4 annotation=$5
  # shellcheck disable=SC2086
  "$bin/plugrun" "$bin/Plug/$plugin.plu" $gen --write-raw "$work/stretch.bin" --quiet > /dev/null
  # The generator's settings, for the raw capture, which carries none.
  # shellcheck disable=SC2086
  mapfile -t sets < <("$bin/plugrun" "$bin/Plug/$plugin.plu" $gen --list-settings |
    awk -F'\t' '{printf "--set\n%s=%s\n", $1, $3}')
  make_capture "$work/stretch.bin" "$work/capture.bin"
  local channels=$6
  cat "$work/capture.bin" > /dev/null
  echo "== $name: $samples samples"
  measure "plugrun (load, decode, write)" "$bin/plugrun" "$bin/Plug/$plugin.plu" --raw "$work/capture.bin" \
    --rate 1000000 --channels "$channels" "${sets[@]}" --time --quiet > "$work/ours.txt" 2> "$work/ours.err"
  sed 's/^/    /' "$work/ours.err"
  echo "    items: $(grep -c . "$work/ours.txt")"
  if [[ "$peer" != - ]] && command -v sigrok-cli > /dev/null; then
    measure "sigrok-cli ($peer)" sigrok-cli -i "$work/capture.bin" \
      -I "binary:numchannels=$channels:samplerate=1000000" -P "$peer" -A "${peer%%:*}=$annotation" \
      > "$work/peer.txt" 2> /dev/null
    echo "    sigrok-cli annotations: $(grep -c . "$work/peer.txt")"
  fi
}

bench Manchester Manchester "--manchester $words --man-parity 0" - - 1
bench "Modified Miller" Miler "--miller $words" miller:data=0:baudrate=50000 bitstring 1
bench Wiegand Wiegand "--wiegand $frames --wg-interval 200 --wg-gap 3000" wiegand:d0=0:d1=1:bitwidth_ms=1 state 2
