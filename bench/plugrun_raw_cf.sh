#!/usr/bin/env bash
# plugrun --items with the CF (CompactFlash True-IDE) plug-in on a raw capture of 100 million
# samples: seconds and peak memory, plugrun's load, decode and write apart, and the count of items.
# sigrok has no decoder for the bus: a plain copy of the same file, in the same run, is the
# reference.
#   bench/plugrun_raw_cf.sh [build folder (build-bench)] [samples (100000000)]
# The build folder holds a Release build: scripts/build build-bench -DVYN_BUILD_BENCH=ON
# -DVYN_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=Release (the targets plugrun and CF suffice).
set -euo pipefail
# shellcheck source=bench/lib.sh
. "$(dirname "$0")/lib.sh"
samples=${2:-100000000}

uptime
# Register set-up, IDENTIFY, status and 256 data words, repeated (each stretch begins and ends
# idle, so the copies join cleanly): address A0-A2, CS0#, CS1# on 0-4, data on 5-20, IORD# 21 and
# IOWR# 22, three bytes a sample.
accesses="w:0x16:0xE0,w:0x11:0,w:0x12:1,w:0x13:0,w:0x14:0,w:0x15:0,w:0x17:0xEC,r:0x17:0x58"
accesses+=$(python3 -c 'print("".join(",r:0x10:0x%04X" % (w * 257 & 0xFFFF) for w in range(256)))')
buses=(--bus Addr=0,1,2,3,4 --bus "Data=$(seq -s, 5 20)" --bus IORD=21 --bus IOWR=22
  --setup 4002=#1 --setup 4014=#1 --setup 1=click)
echo "== CF, IDENTIFY and 256 data reads, $samples samples"
"$bin/plugrun" "$bin/Plug/CF.plu" --cf "$accesses" --cf-idle-data 0xFFFF --cf-gap 12 "${buses[@]}" \
  --write-raw "$work/stretch.bin" --quiet > /dev/null
tile "$work/stretch.bin" "$work/capture.bin" 3
cat "$work/capture.bin" > /dev/null  # into the page cache
measure_into_files "plugrun --items (load, decode, write)" "$bin/plugrun" "$bin/Plug/CF.plu" --raw "$work/capture.bin" \
  --rate 100000000 --channels 24 "${buses[@]}" --items --time
sed -n 's/^\(load\|decode\|write\): /    \1: /p' "$work/err"
echo "    $(($(wc -l < "$work/out") - 1)) items"
rm -f "$work/out"
measure_into_files "plain copy of the file (no decoder)" cp "$work/capture.bin" "$work/copy.bin"
uptime
