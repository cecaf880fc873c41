#!/usr/bin/env bash
# The NEC infrared and OpenTherm plug-ins through plugrun on raw captures of 100 million samples,
# side by side in one run with sigrok-cli's ir_nec decoder on the same NEC files (sigrok has no
# OpenTherm decoder): seconds and peak memory of both end to end, plugrun's load and decode times
# alone (--time), and the items both found. NEC as a receiver puts it out (one edge a few hundred
# microseconds) and as a 38 kHz carrier (an edge every 13 samples during marks).
#   bench/plugrun_nec_opentherm.sh [build folder (build-bench)] [samples (100000000)]
# The build folder holds a Release build: scripts/build build-bench -DVYN_BUILD_BENCH=ON
# -DVYN_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=Release (the targets plugrun, NEC, OpenTherm).
set -euo pipefail
# shellcheck source=bench/lib.sh
. "$(dirname "$0")/lib.sh"
samples=${2:-100000000}
measure_label='  %-36s'

nec=$(python3 -c 'import random; random.seed(7); print(",".join("0x%02X:0x%02X" % (random.randrange(256), random.randrange(256)) for _ in range(8)))')
ot=$(python3 -c 'import random; random.seed(7); print(",".join("%d:%d:%d/%d:%d:%d" % (random.randrange(8), random.randrange(256), random.randrange(65536), random.randrange(8), random.randrange(256), random.randrange(65536)) for _ in range(8)))')

bench() {  # name plugin channels generator-args sigrok-decoder(or -) sigrok-annotation
  local name=$1 plugin=$2 channels=$3 gen=$4 peer=$5 annotation=$6
  # shellcheck disable=SC2086
  "$bin/plugrun" "$bin/Plug/$plugin.plu" $gen --write-raw "$work/stretch.bin" --quiet > /dev/null
  # shellcheck disable=SC2086
  generator_settings "$bin/Plug/$plugin.plu" $gen
  tile "$work/stretch.bin" "$work/capture.bin"
  cat "$work/capture.bin" > /dev/null
  echo "== $name: $samples samples"
  measure "plugrun (load, decode, items)" "$bin/plugrun" "$bin/Plug/$plugin.plu" --raw "$work/capture.bin" \
    --rate 1000000 --channels "$channels" "${sets[@]}" --items --time > "$work/ours.txt" 2> "$work/ours.err"
  sed 's/^/    /' "$work/ours.err"
  echo "    items: $(($(grep -c . "$work/ours.txt") - 1))"
  if [[ "$peer" != - ]] && command -v sigrok-cli > /dev/null; then
    measure "sigrok-cli ($peer)" sigrok-cli -i "$work/capture.bin" \
      -I "binary:numchannels=$channels:samplerate=1000000" -P "$peer" -A "${peer%%:*}=$annotation" \
      > "$work/peer.txt" 2> /dev/null
    echo "    sigrok-cli annotations: $(grep -c . "$work/peer.txt")"
  fi
}

bench "NEC receiver" NEC 1 "--nec $nec --nec-repeat 2" ir_nec:ir=0 bit
bench "NEC 38 kHz carrier" NEC 1 "--nec $nec --nec-carrier" ir_nec:ir=0:polarity=active-high:cd_freq=38000 bit
bench "OpenTherm" OpenTherm 2 "--opentherm $ot" - -
