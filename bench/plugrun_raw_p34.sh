#!/usr/bin/env bash
# plugrun --items end to end on raw captures of 100 million samples for the DSA, 8051 and A/D
# plug-ins. sigrok-cli has no decoder for any of the three, so the figures stand alone: seconds
# and peak memory of plugrun with its load, decode and write apart (the A/D plug-in's decode is
# the build of its min/max index). Each capture is one generated stretch (plugrun's signal
# generators) repeated to the size.
#   bench/plugrun_raw_p34.sh [build folder (build-bench)] [samples (100000000)] [dsa|8051|ad: that one alone]
# The build folder holds a Release build: scripts/build build-bench -DVYN_BUILD_BENCH=ON
# -DVYN_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=Release (the targets plugrun, DSA, Bus8051 and AD suffice).
set -euo pipefail
# shellcheck source=bench/lib.sh
. "$(dirname "$0")/lib.sh"
samples=${2:-100000000}
only=${3:-}

bench() {  # name plugin rate channels generator-args -- plugrun-settings
  local name=$1 plugin=$2 rate=$3 channels=$4; shift 4
  [[ -n $only && $only != "$name" ]] && return
  local generate=() settings=()
  while [[ $1 != -- ]]; do generate+=("$1"); shift; done; shift
  settings=("$@")
  "$bin/plugrun" "$bin/Plug/$plugin" "${generate[@]}" "${settings[@]}" --rate "$rate" \
    --write-raw "$work/stretch.bin" --quiet > /dev/null
  tile "$work/stretch.bin" "$work/$name.bin" $(((channels + 7) / 8))
  cat "$work/$name.bin" > /dev/null  # into the page cache
  echo "== $name: $samples samples, $channels channels, $rate samples/s" >&3
  /usr/bin/time -v -o "$work/ours.time" "$bin/plugrun" "$bin/Plug/$plugin" --raw "$work/$name.bin" --rate "$rate" \
    --channels "$channels" "${settings[@]}" --items --time > "$work/ours.txt" 2> "$work/ours.err"
  printf '  plugrun --items        %8.2f s  peak %5d MB  (%s)  %d items\n' "$(seconds_of "$work/ours.time")" \
    "$(peak_of "$work/ours.time")" "$(tr '\n' ' ' < "$work/ours.err")" "$(($(wc -l < "$work/ours.txt") - 1))" >&3
  echo "  (no sigrok-cli decoder for $name)" >&3
}

bench dsa DSA.plu 1000000 3 --dsa "0xA5.0x3C,0x12.0x34.nack,0xFF.0x00,0x5A.0xC3" --dsa-phase 4 --dsa-gap 40 -- \
  --set stbBus=0 --set ackBus=1 --set dataBus=2
bench 8051 8051.plu 12000000 18 \
  --mcs51 "0000:020030/2,0030:7412/1,0032:E0/2x,0033:00/1,0034:A4/4,0035:B8050A/2,0038:D20F/1,003A:80C4/2" -- \
  --bus ALE=0 --bus PSEN=1 --bus P0=2,3,4,5,6,7,8,9 --bus P2=10,11,12,13,14,15,16,17 \
  --setup 1010=#1 --setup 1012=#1 --setup 1013=click --setup 1=click
bench ad AD.plu 1000000 8 --adc sine:1000 --adc-run 30 -- --bus AD=0,1,2,3,4,5,6,7 --setup 1=click
