#!/usr/bin/env bash
# The single-wire plug-ins through plugrun on raw captures of 100 million one-byte samples at
# 10 MHz (the line on channel 0), side by side in one run with sigrok-cli where it has a decoder:
#   - 1-Wire: reset, ROM command (Skip, Match, Read ROM), function command and data bytes; plugrun's
#     seconds (load, decode, write apart, and end to end) beside sigrok-cli's onewire_link and
#     onewire_network decoders on the same file, and the command and data bytes of both compared;
#   - SDQ and HDQ (sigrok-cli has no decoder for them): plugrun's seconds alone.
#   bench/plugrun_raw_onewire.sh [build folder (build-bench)] [earlier Plug folder]
#     needs sigrok-cli (Debian package). With an earlier Plug folder (the plug-ins of an earlier
#     build), those of its plug-ins that are there run too, beside the current ones, in the same run.
# The build folder holds a Release build: scripts/build build-bench -DVYN_BUILD_TESTS=OFF
# -DCMAKE_BUILD_TYPE=Release (the targets plugrun, Monowire, SDQ and HDQ suffice).
set -euo pipefail
# shellcheck source=bench/lib.sh
. "$(dirname "$0")/lib.sh"
before=${2:-}
samples=100000000
rate=10000000

seconds() {  # out err command... ; prints the wall-clock seconds of the command
  local out=$1 err=$2
  shift 2
  timed "$@" > "$out" 2> "$err"
  echo "$elapsed"
}

run_plugrun() {  # name plugin file items [plugrun options]
  local name=$1 plugin=$2 file=$3 items=$4
  shift 4
  cat "$file" > /dev/null  # into the page cache
  "$bin/plugrun" "$plugin" --raw "$file" --rate $rate --channels 8 "$@" --quiet > /dev/null  # warm-up
  local total
  total=$(seconds "$items" "$work/time.txt" "$bin/plugrun" "$plugin" --raw "$file" --rate $rate \
    --channels 8 "$@" --time --items)
  local decode; decode=$(sed -n 's/^decode: \([0-9.]*\) s.*/\1/p' "$work/time.txt")
  printf '%-10s plugrun end to end %8.3f s   decode alone %8.3f s   items %d\n' "$name" "$total" "$decode" \
    $(($(wc -l < "$items") - 1))
  sed 's/^/           /' "$work/time.txt"
  echo "$total $decode"
}

# Where sigrok-cli has no decoder: the seconds of a plain copy of the capture file, for scale.
copy_reference() {  # name file
  local copied
  copied=$(seconds /dev/null /dev/null cp "$2" "$work/copy.bin")
  rm -f "$work/copy.bin"
  printf '%-10s plain copy of the capture file %8.3f s\n' "$1" "$copied"
}

# The earlier plug-in of the same name first, when there is one, and its items compared.
run_both() {  # name plugin file items [plugrun options]; the last line: the current plug-in's seconds
  local name=$1 plugin=$2 file=$3 items=$4
  shift 4
  if [[ -n $before && -f $before/$plugin ]]; then
    run_plugrun "$name (earlier)" "$before/$plugin" "$file" "$work/earlier.items" "$@" > "$work/earlier.txt"
    head -n -1 "$work/earlier.txt"
  fi
  run_plugrun "$name" "$bin/Plug/$plugin" "$file" "$items" "$@" > "$work/run.txt"
  head -n -1 "$work/run.txt"
  if [[ -n $before && -f $before/$plugin ]]; then
    if cmp -s "$work/earlier.items" "$items"; then echo "           items the same as the earlier plug-in's"
    else echo "           items DIFFER from the earlier plug-in's"; fi
  fi
  tail -1 "$work/run.txt"
}

echo "== $samples samples at $rate Hz (one byte a sample); $(uptime)"
"$bin/plugrun" "$bin/Plug/Monowire.plu" --onewire \
  "0xCC,0x44;0x55,0x28,1,2,3,4,5,6,0x7C,0xBE,1,2,3,4,5,6,7,8,9;0x33,0x28,1,2,3,4,5,6,0x7C;0xCC,0xBE,0xA5,0x5A" \
  --ow-us 10 --rate $rate --write-raw "$work/onewire.bin" --quiet > /dev/null
tile "$work/onewire.bin" "$work/onewire-capture.bin"
run_both 1-Wire Monowire.plu "$work/onewire-capture.bin" "$work/onewire.items" --set dataWidth=8 > "$work/ours.txt"
head -n -1 "$work/ours.txt"
read -r ours_total ours_decode < <(tail -1 "$work/ours.txt")
if command -v sigrok-cli > /dev/null; then
  peer_total=$(seconds "$work/peer.txt" /dev/null sigrok-cli -i "$work/onewire-capture.bin" \
    -I binary:numchannels=8:samplerate=$rate -P onewire_link:owr=0,onewire_network -A onewire_network \
    --protocol-decoder-samplenum)
  printf '%-10s sigrok-cli end to end %8.3f s\n' "1-Wire" "$peer_total"
  printf '           ratios: end to end %.0fx, decode alone %.0fx\n' "$(echo "$peer_total / $ours_total" | bc -l)" \
    "$(echo "$peer_total / $ours_decode" | bc -l)"
  if [[ -n $before && -f $before/Monowire.plu ]]; then
    read -r earlier_total earlier_decode < <(tail -1 "$work/earlier.txt")
    printf '           earlier plug-in: end to end %.0fx, decode alone %.0fx\n' \
      "$(echo "$peer_total / $earlier_total" | bc -l)" "$(echo "$peer_total / $earlier_decode" | bc -l)"
  fi
  ours_bytes() { awk -F'\t' '$6 ~ /^(CMD|DATA):/ {print $3}' "$work/onewire.items"; }
  peer_bytes() { sed -n 's/.*onewire_network-1: Data: 0x\([0-9a-f]*\)$/\1/p' "$work/peer.txt" | while read -r h; do echo $((16#$h)); done; }
  # sigrok-cli writes the last transaction's bytes only when a further one begins.
  if diff -q <(ours_bytes | head -n "$(peer_bytes | wc -l)") <(peer_bytes) > /dev/null; then
    echo "           command and data bytes the same ($(peer_bytes | wc -l) from sigrok-cli, $(ours_bytes | wc -l) here)"
  else
    echo "           command and data bytes DIFFER"
  fi
else
  echo "sigrok-cli is not installed: its case is skipped"
fi
rm -f "$work/onewire-capture.bin" "$work/peer.txt"

"$bin/plugrun" "$bin/Plug/SDQ.plu" --sdq "0xCC,0xAA,0,0,0x11,1,2,3,4,5,6,7,8,0x22;0x33,1,2,3,4,5,6,7,8,0x99,0x55" \
  --sdq-us 10 --rate $rate --write-raw "$work/sdq.bin" --quiet > /dev/null
tile "$work/sdq.bin" "$work/sdq-capture.bin"
run_both SDQ SDQ.plu "$work/sdq-capture.bin" "$work/sdq.items" | head -n -1
copy_reference SDQ "$work/sdq-capture.bin"
rm -f "$work/sdq-capture.bin"

"$bin/plugrun" "$bin/Plug/HDQ.plu" --hdq "R:0x05:0xA5,W:0x10:0x3C,R:0x7F:0x00" --hdq-us 10 --rate $rate \
  --write-raw "$work/hdq.bin" --quiet > /dev/null
tile "$work/hdq.bin" "$work/hdq-capture.bin"
run_both HDQ HDQ.plu "$work/hdq-capture.bin" "$work/hdq.items" | head -n -1
copy_reference HDQ "$work/hdq-capture.bin"
