#!/usr/bin/env bash
# The Manchester, Modified Miller, Wiegand and ISO 7816 plug-ins through plugrun on raw captures of
# 100 million samples, side by side in one run with sigrok-cli's decoder of the protocol where it
# has one (miller, wiegand; it has none for Manchester and ISO 7816, which get the plain copy of
# the file, `cat FILE > /dev/null`, as their reference): seconds and peak memory of both end to
# end (plugrun: load, decode and the items listed), plugrun's load, decode and write times alone
# (--time), and the count of items and annotations both found. The machine's load comes first.
#   bench/plugrun_line_codes.sh [build folder (build-bench)] [samples (100000000)]
# The build folder holds a Release build: scripts/build build-bench -DVYN_BUILD_BENCH=ON
# -DVYN_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=Release (the targets plugrun, Manchester, Miler,
# Wiegand, ISO7816).
set -euo pipefail
# shellcheck source=bench/lib.sh
. "$(dirname "$0")/lib.sh"
samples=${2:-100000000}
measure_label='  %-36s'

words=$(python3 -c 'import random; random.seed(5); print(",".join("0x%02X" % random.randrange(256) for _ in range(64)))')
frames=$(python3 -c 'import random; random.seed(5); print(",".join("0x%06X" % random.randrange(1 << 24) for _ in range(16)))')
# ISO 7816: an ATR and T=0 commands at 372 clocks an etu, CLK every 4 samples.
iso="0x3B,0x90,0x11,0x00"
for i in 1 2 3 4 5 6 7 8; do iso="$iso,0xA0,0xA4,0x00,0x00,0x02,0xA4,0x3F,0x0$i,0x90,0x00"; done

bench() {  # name plugin generator-args channels sigrok-decoder(or -) sigrok-annotation
  local name=$1 plugin=$2 gen=$3 channels=$4 peer=$5 annotation=$6
  # shellcheck disable=SC2086
  "$bin/plugrun" "$bin/Plug/$plugin.plu" $gen --rate 1000000 --write-raw "$work/stretch.bin" --quiet > /dev/null
  # shellcheck disable=SC2086
  generator_settings "$bin/Plug/$plugin.plu" $gen --rate 1000000
  tile "$work/stretch.bin" "$work/capture.bin" $(((channels + 7) / 8))
  cat "$work/capture.bin" > /dev/null
  echo "== $name: $samples samples"
  measure "plugrun (load, decode, items)" "$bin/plugrun" "$bin/Plug/$plugin.plu" --raw "$work/capture.bin" \
    --rate 1000000 --channels "$channels" "${sets[@]}" --items --time > "$work/ours.txt" 2> "$work/ours.err"
  sed 's/^/    /' "$work/ours.err"
  echo "    items: $(($(grep -c . "$work/ours.txt") - 1))"
  rm -f "$work/ours.txt"
  if [[ "$peer" == - ]]; then
    measure "cat FILE > /dev/null (plain copy)" cat "$work/capture.bin" > /dev/null
  elif command -v sigrok-cli > /dev/null; then
    measure "sigrok-cli ($peer)" sigrok-cli -i "$work/capture.bin" \
      -I "binary:numchannels=$channels:samplerate=1000000" -P "$peer" -A "${peer%%:*}=$annotation" \
      > "$work/peer.txt" 2> /dev/null
    echo "    sigrok-cli annotations: $(grep -c . "$work/peer.txt")"
    rm -f "$work/peer.txt"
  fi
}

echo "load: $(uptime | sed 's/.*load average: //')"
bench Manchester Manchester "--manchester $words --man-parity 0" 1 - -
bench "Modified Miller" Miler "--miller $words" 1 miller:data=0:baudrate=50000 bitstring
bench Wiegand Wiegand "--wiegand $frames --wg-interval 200 --wg-gap 3000" 2 wiegand:d0=0:d1=1:bitwidth_ms=1 state
bench "ISO 7816" ISO7816 "--iso7816 $iso" 3 - -
echo "load: $(uptime | sed 's/.*load average: //')"
