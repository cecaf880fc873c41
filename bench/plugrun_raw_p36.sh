#!/usr/bin/env bash
# plugrun --items end to end on raw captures of 100 million samples for the PS/2, JTAG, USB 1.1 and Epp
# plug-ins, side by side in one run with sigrok-cli's decoder of the protocol where it has one
# (ps2; jtag; usb_signalling + usb_packet), on the same file:
#   - seconds and peak memory of plugrun (its load, decode and write apart) and of sigrok-cli;
#   - the ratios sigrok-cli / plugrun end to end and sigrok-cli / plugrun's decode alone.
# Each capture is one generated stretch (plugrun's signal generators) repeated to the size.
#   bench/plugrun_raw_p36.sh [build folder (build-bench)] [samples (100000000)] [ps2|jtag|usb|epp: that one alone]
# The build folder holds a Release build: scripts/build build-bench -DVYN_BUILD_BENCH=ON
# -DVYN_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=Release (the targets plugrun, PS2, JTAG, USB and Epp suffice).
set -euo pipefail
# shellcheck source=bench/lib.sh
. "$(dirname "$0")/lib.sh"
samples=${2:-100000000}
only=${3:-}

bench() {  # name plugin rate channels generator-args -- plugrun-settings -- sigrok-decoders
  local name=$1 plugin=$2 rate=$3 channels=$4; shift 4
  [[ -n $only && $only != "$name" ]] && return
  local generate=() settings=() peer=""
  while [[ $1 != -- ]]; do generate+=("$1"); shift; done; shift
  while [[ $1 != -- ]]; do settings+=("$1"); shift; done; shift
  peer=${1:-}
  "$bin/plugrun" "$bin/Plug/$plugin" "${generate[@]}" --rate "$rate" --write-raw "$work/stretch.bin" --quiet > /dev/null
  tile "$work/stretch.bin" "$work/$name.bin"
  cat "$work/$name.bin" > /dev/null  # into the page cache
  echo "== $name: $samples samples, $channels channels, $rate samples/s" >&3
  /usr/bin/time -v -o "$work/ours.time" "$bin/plugrun" "$bin/Plug/$plugin" --raw "$work/$name.bin" --rate "$rate" \
    --channels "$channels" "${settings[@]}" --items --time > "$work/ours.txt" 2> "$work/ours.err"
  local ours decode
  ours=$(seconds_of "$work/ours.time")
  decode=$(sed -n 's/^decode: \([0-9.]*\).*/\1/p' "$work/ours.err")
  printf '  plugrun --items        %8.2f s  peak %5d MB  (%s)  %d items\n' "$ours" "$(peak_of "$work/ours.time")" \
    "$(tr '\n' ' ' < "$work/ours.err")" "$(($(wc -l < "$work/ours.txt") - 1))" >&3
  [[ -z $peer ]] && { echo "  (no sigrok-cli decoder for $name)" >&3; return; }
  command -v sigrok-cli > /dev/null || { echo "  sigrok-cli is not installed" >&3; return; }
  /usr/bin/time -v -o "$work/peer.time" sigrok-cli -i "$work/$name.bin" \
    -I "binary:numchannels=$((channels < 8 ? 8 : channels)):samplerate=$rate" -P "$peer" \
    --protocol-decoder-samplenum > "$work/peer.txt" 2> /dev/null || true
  local theirs; theirs=$(seconds_of "$work/peer.time")
  printf '  sigrok-cli             %8.2f s  peak %5d MB  %d annotations\n' "$theirs" "$(peak_of "$work/peer.time")" \
    "$(wc -l < "$work/peer.txt")" >&3
  printf '  sigrok-cli / plugrun: end to end %.1fx, decode alone %.1fx\n' "$(echo "$theirs / $ours" | bc -l)" \
    "$(echo "$theirs / $decode" | bc -l)" >&3
}

bench jtag JTAG.plu 1000000 4 --jtag "ir:4:0xE:0x1,dr:32:0x12345678:0x4BA00477,dr:7:0x55:0x2A" --tck-half 50 -- \
  --set dataLength=32 -- "jtag:tck=0:tms=1:tdi=2:tdo=3"
bench usb USB1.1.plu 480000000 2 --usb "setup:0:0,data0:0x80.0x06.0x00.0x01.0x00.0x00.0x40.0x00,ack,in:5:1,data1:0x12.0x34,nak" \
  --usb-bit 40 -- --set speed=full --set ignoreSof=0 -- \
  "usb_signalling:dm=0:dp=1:signalling=full-speed,usb_packet:signalling=full-speed"
bench epp Epp.plu 1000000 1 --epp "0x12.0x34.0x56.0x78.0xAB.0xCD,ack" --epp-bit 16 -- \
  --set baudRate=62500 --set dataLength=4 --
bench ps2 PS2.plu 1000000 2 --ps2 "d:0x1C,h:0xED,d:0xFA,h:0xF4,d:0x55,h:0x00,d:0xAA,h:0xFF" -- -- "ps2:clk=0:data=1"
