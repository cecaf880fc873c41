#!/usr/bin/env bash
# The DMX512, FlexRay and ISO 7816 plug-ins through plugrun on raw captures of 100 million samples,
# side by side in one run with sigrok-cli's decoder of the protocol where it has one (dmx512,
# flexray): seconds and peak memory of both end to end (plugrun: load and decode), plugrun's decode
# time alone (--time), and the count of data bytes both found (plugrun's listed apart, untimed).
#   bench/plugrun_dmx_flexray_iso.sh [build folder (build-bench)] [samples (100000000)] [plug-in: that one alone]
# The build folder holds a Release build: scripts/build build-bench -DVYN_BUILD_BENCH=ON
# -DVYN_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=Release (the targets plugrun, DMX512, FlexRay, ISO7816).
set -euo pipefail
# shellcheck source=bench/lib.sh
. "$(dirname "$0")/lib.sh"
samples=${2:-100000000}
only=${3:-}
measure_label='  %-32s'

bench() {  # name plugin generator-args rate channels data-item-type sigrok-decoder(or -) sigrok-annotation
  local name=$1 plugin=$2 gen=$3 rate=$4 channels=$5 type=$6 peer=$7 annotation=$8
  [[ -n $only && $only != "$plugin" ]] && return
  # shellcheck disable=SC2086
  "$bin/plugrun" "$bin/Plug/$plugin.plu" $gen --rate "$rate" --write-raw "$work/stretch.bin" --quiet > /dev/null
  # shellcheck disable=SC2086
  generator_settings "$bin/Plug/$plugin.plu" $gen --rate "$rate"
  tile "$work/stretch.bin" "$work/capture.bin" $(((channels + 7) / 8))
  cat "$work/capture.bin" > /dev/null
  echo "== $name: $samples samples"
  measure "plugrun (load, decode)" "$bin/plugrun" "$bin/Plug/$plugin.plu" --raw "$work/capture.bin" \
    --rate "$rate" --channels "$channels" "${sets[@]}" --time --quiet > /dev/null 2> "$work/ours.err"
  sed 's/^/    /' "$work/ours.err"
  local ours=$last_seconds decode
  decode=$(sed -n 's/^decode: \([0-9.]*\).*/\1/p' "$work/ours.err")
  # The items listed apart, untimed: writing millions of lines of text is no part of decoding.
  "$bin/plugrun" "$bin/Plug/$plugin.plu" --raw "$work/capture.bin" --rate "$rate" --channels "$channels" \
    "${sets[@]}" --items > "$work/ours.txt"
  echo "    data bytes: $(awk -F'\t' -v t="$type" '$2 == t' "$work/ours.txt" | grep -c .)"
  if [[ "$peer" != - ]] && command -v sigrok-cli > /dev/null; then
    measure "sigrok-cli (${peer%%:*})" sigrok-cli -i "$work/capture.bin" \
      -I "binary:numchannels=$channels:samplerate=$rate" -P "$peer" -A "${peer%%:*}=$annotation" \
      > "$work/peer.txt" 2> /dev/null
    echo "    sigrok-cli data bytes: $(grep -c . "$work/peer.txt")"
    printf '  sigrok-cli / plugrun: end to end %.1fx, decode alone %.1fx\n' "$(echo "$last_seconds / $ours" | bc -l)" \
      "$(echo "$last_seconds / $decode" | bc -l)"
  fi
}

# DMX512: packets of a start code and 512 channels, a mark of one bit between slots (sigrok reads
# a slot only after such a mark), at 1 MHz (4 samples a bit).
dmx=$(python3 -c 'import random; random.seed(5); print(",".join(["0x00"] + ["0x%02X" % random.randrange(256) for _ in range(512)]))')
bench DMX512 DMX512 "--dmx512 $dmx;$dmx --dmx-gap 1" 1000000 1 2 dmx512:dmx=0 data
# FlexRay: static frames of 16 payload bytes at 10 Mbit/s, 100 MHz (10 samples a bit).
fr=$(python3 -c 'import random; random.seed(5); print(";".join("%d:" % (i + 1) + ",".join(str(random.randrange(256)) for _ in range(16)) for i in range(8)))')
bench FlexRay FlexRay "--flexray $fr" 100000000 2 10 flexray:channel=0:channel_type=A:bitrate=10000000 data-byte
# ISO 7816: an ATR and T=0 commands at 372 clocks an etu, CLK every 4 samples (no sigrok decoder).
iso="0x3B,0x90,0x11,0x00"
for i in 1 2 3 4 5 6 7 8; do iso="$iso,0xA0,0xA4,0x00,0x00,0x02,0xA4,0x3F,0x0$i,0x90,0x00"; done
bench "ISO 7816" ISO7816 "--iso7816 $iso" 1000000 3 2 - -
