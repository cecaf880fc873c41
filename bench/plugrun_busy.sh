#!/usr/bin/env bash
# The busy captures side by side: each decoder through plugrun on a raw capture of 100 million
# samples built from a generated stretch with its edges close together (4 samples a bit where the
# decoder's settings allow; LIN's bit rate stops at 20 kbit/s), against the floor of the same
# run: plugrun's start-up (a run on a stretch alone), reading the capture (cat from the page
# cache) and writing the items' bytes (dd of the item file into a new file, through user memory
# as plugrun writes them: cat would hand the copy to the kernel, which writes no fresh pages). Per decoder: the capture's edges
# (changes of single channels), plugrun's stages (--time), the decode stage's edges a second (by
# the clock and by the processor time it took: on a loaded machine the second is the steadier),
# the end-to-end seconds and their ratio to the floor, the peak memory and the memory held once
# loaded and once decoded (the store, then the items beside it); each the median of
# the runs (a shared machine's figures scatter).
#   bench/plugrun_busy.sh [build folder (build-bench)] [runs (3)] [name: that one alone, or all]
#                         [samples (100000000)] [folder to keep each decoder's item file in]
# Kept item files of two builds compare with cmp: a faster decoder must list the same items.
# At 1e9 samples the peak memory is the figure to watch (one such run at a time on a shared
# machine: the capture file alone takes a gigabyte of page cache).
# The build folder holds a Release build: scripts/build build-bench -DVYN_BUILD_BENCH=ON
# -DVYN_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=Release (the targets plugrun and the plug-ins below).
set -euo pipefail
# shellcheck source=bench/lib.sh
. "$(dirname "$0")/lib.sh"
runs=${2:-3}
only=${3:-}
[[ $only == all ]] && only=
samples=${4:-100000000}
keep=${5:-}

median() { sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

# The single-channel changes of the capture, counted on the stretch and scaled to its copies.
edges_of() {  # stretch
  python3 - "$1" "$samples" <<'PY'
import sys
s, samples = open(sys.argv[1], 'rb').read(), int(sys.argv[2])
edges = sum(bin(a ^ b).count('1') for a, b in zip(s, s[1:] + s[:1]))
print(edges * samples // len(s))
PY
}

echo "== $samples samples a capture, the median of $runs runs; $(uptime)" >&3
printf '%-9s %7s %7s %8s %7s %9s %9s %7s %7s %6s %7s %8s %8s\n' name "edges M" "load s" "decode s" "write s" \
  "M edges/s" "(cpu)" "total s" "floor s" ratio "peak MB" "loaded" "decoded" >&3
bench() {  # name plugin rate channels "generator-args" "plugrun-settings"
  local name=$1 plugin=$2 rate=$3 channels=$4 generate=$5 settings=$6
  [[ -n $only && $only != "$name" ]] && return 0
  local run=("$bin/plugrun" "$bin/Plug/$plugin")
  # shellcheck disable=SC2086
  "${run[@]}" $generate --rate "$rate" --write-raw "$work/stretch.bin" --quiet > /dev/null
  tile "$work/stretch.bin" "$work/capture.bin"
  cat "$work/capture.bin" > /dev/null  # into the page cache
  local edges; edges=$(edges_of "$work/stretch.bin")
  : > "$work/load"; : > "$work/decode"; : > "$work/cpu"; : > "$work/write"; : > "$work/total"; : > "$work/floor"; : > "$work/peak"
  : > "$work/loaded"; : > "$work/decoded"
  for ((i = 0; i < runs; ++i)); do
    # shellcheck disable=SC2086
    /usr/bin/time -v -o "$work/time" "${run[@]}" --raw "$work/capture.bin" --rate "$rate" --channels "$channels" \
      $settings --items --time > "$work/items.txt" 2> "$work/err"
    for stage in load decode write; do
      sed -n "s/^$stage: \([0-9.]*\) s.*/\1/p" "$work/err" >> "$work/$stage"
    done
    sed -n 's/^decode: .*processor \([0-9.]*\) s.*/\1/p' "$work/err" >> "$work/cpu"
    # The memory held once loaded and once decoded (a build that does not tell it: -1).
    for stage in load:loaded decode:decoded; do
      sed -n "s/^${stage%:*}: .*resident \([0-9]*\) MB.*/\1/p" "$work/err" |
        awk 'NR == 1 {v = $1} END {print NR ? v : -1}' >> "$work/${stage#*:}"
    done
    seconds_of "$work/time" >> "$work/total"
    peak_of "$work/time" >> "$work/peak"
    # shellcheck disable=SC2086
    floor_seconds "$work/capture.bin" "$work/items.txt" \
      "${run[@]}" --raw "$work/stretch.bin" --rate "$rate" --channels "$channels" $settings --quiet >> "$work/floor"
  done
  [[ -z $keep ]] || cp "$work/items.txt" "$keep/$name.items"
  local load decode cpu write total floor peak loaded decoded
  load=$(median < "$work/load"); decode=$(median < "$work/decode"); write=$(median < "$work/write")
  cpu=$(median < "$work/cpu")
  total=$(median < "$work/total"); floor=$(median < "$work/floor"); peak=$(median < "$work/peak")
  loaded=$(median < "$work/loaded"); decoded=$(median < "$work/decoded")
  printf '%-9s %7.1f %7.3f %8.3f %7.3f %9.0f %9.0f %7.3f %7.3f %6.2f %7d %8d %8d\n' "$name" \
    "$(echo "$edges / 1000000" | bc -l)" "$load" "$decode" "$write" "$(echo "$edges / 1000000 / $decode" | bc -l)" \
    "$(echo "$edges / 1000000 / $cpu" | bc -l)" "$total" "$floor" \
    "$(echo "$total / $floor" | bc -l)" "$peak" "$loaded" "$decoded" >&3
}

usb="setup:0:0,data0:0x80.0x06.0x00.0x01.0x00.0x00.0x40.0x00,ack,in:5:1,data1:0x12.0x34,nak"
words=$(python3 -c 'import random; random.seed(3); print(",".join("0x%02X:0x%02X" % (random.randrange(256), random.randrange(256)) for _ in range(256)))')
dmx=$(python3 -c 'import random; random.seed(5); print(",".join(["0x00"] + ["0x%02X" % random.randrange(256) for _ in range(512)]))')
bench SPI SPI.plu 1e8 4 "--spi $words --per-frame 16" "--setup 2035=#1 --setup 3001=click"
bench USB-full USB1.1.plu 48000000 2 "--usb $usb --usb-bit 4" "--set speed=full --set ignoreSof=0"
bench USB-low USB1.1.plu 6000000 2 "--usb $usb --usb-bit 4 --low-speed" "--set speed=low --set ignoreSof=0"
bench JTAG JTAG.plu 1000000 4 "--jtag ir:4:0xE:0x1,dr:32:0x12345678:0x4BA00477,dr:7:0x55:0x2A --tck-half 2" \
  "--set dataLength=32"
bench HART HART.plu 1000000 8 "--hart 02:80:01:,86:a612345678:03:0000112233,01:c0:02:aa --bit-samples 4 --gap 11" \
  "--set baudRate=250000 --set txdUsed=0"
bench ModBus ModBus.plu 1000000 8 "--modbus 1103006B0003,1183020000,01100001000204000A0102 --gap 40 --bit-samples 4" \
  "--set baudRate=250000 --set useResponse=0"
bench PROFIBUS PROFI.plu 1000000 8 \
  "--profibus sd1:02:01:49,sd2:81:82:6D:3E3C00FF,sd3:22:01:08:0102030405060780,sd4:05:02,sc --bit-samples 4" \
  "--set baudRate=250000"
bench DMX512 DMX512.plu 1000000 1 "--dmx512 $dmx;$dmx --dmx-gap 1" ""
bench LIN LIN.plu 1000000 8 "--lin 01:1234,3c:55aa01,2a:00ff00ff00ff00ff,17:112233,00 --bit-samples 50" \
  "--set baudRate=20000"
bench CAN CAN.plu 1000000 8 "--can 123:1122,x1abcdef:a5,7ef:ffffff,555:5555aa00 --bit-samples 4" \
  "--set busFrequency=250"
bench 1-Wire Monowire.plu 1000000 8 \
  "--onewire 0xCC,0x44;0x55,0x28,1,2,3,4,5,6,0x7C,0xBE,1,2,3,4,5,6,7,8,9;0x33,0x28,1,2,3,4,5,6,0x7C;0xCC,0xBE,0xA5,0x5A --ow-us 1" \
  "--set dataWidth=8"
