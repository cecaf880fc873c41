#!/usr/bin/env bash
# plugrun --items on raw captures of 100 million samples for the SdSerial, SdNative and CF
# plug-ins, side by side in one run with sigrok-cli's decoder of the protocol on the same file
# where it has one (sdcard_spi over spi, sdcard_sd; none for CompactFlash): seconds and peak
# memory of both, plugrun's load, decode and write apart, and the decoded values compared (R1
# responses for SPI mode, the CRC7 of the CMD line's tokens for the native bus).
#   bench/plugrun_raw_sd_cf.sh [build folder (build-bench)] [samples (100000000)]
# The build folder holds a Release build: scripts/build build-bench -DVYN_BUILD_BENCH=ON
# -DVYN_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=Release (the targets plugrun, SdSerial, SdNative and CF
# suffice). Needs sigrok-cli (Debian package) for the comparison.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$root/${1:-build-bench}/bin
samples=${2:-100000000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen

# A generated stretch of the protocol repeated to the sample count (each stretch begins and ends
# idle, so the copies join cleanly).
make_capture() {  # stretch file unit-bytes
  python3 "$root/bench/tile_capture.py" "$1" "$2" "$samples" "$3"
}

measure() {  # name command... (stdout to $work/out)
  local name=$1; shift
  /usr/bin/time -v -o "$work/time" "$@" > "$work/out" 2> "$work/err" || true
  local peak seconds
  peak=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time")
  seconds=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/time")
  printf '%-36s %10s  peak %6d MB\n' "$name" "$seconds" $((peak / 1024))
}

# The values of one row's items of one type and of sigrok-cli's "PREFIX: 0x.." annotations, in order.
compare() {  # ours peer row type prefix
  python3 - "$@" <<'PY'
import sys
ours_file, peer_file, row, kind, prefix = sys.argv[1:6]
ours = [int(l.split("\t")[2]) for l in open(ours_file).read().splitlines()[1:]
        if l.split("\t")[0] == row and l.split("\t")[1] == kind]
peer = []
for line in open(peer_file):
    text = line.rstrip("\n").split(": ", 1)[-1]
    if text.startswith(prefix + ": "):
        try:
            peer.append(int(text[len(prefix) + 2:].split()[0], 16))
        except ValueError:
            pass
same = sum(1 for x, y in zip(ours, peer) if x == y)
print(f"    {row} type {kind}: {len(ours)} items here, {len(peer)} from sigrok-cli, {same} equal in order")
PY
}

run_case() {  # name plugin channels generator-args sigrok-decoders annotation row type prefix [plugrun settings...]
  local name=$1 plugin=$2 channels=$3 generator=$4 decoders=$5 annotation=$6 row=$7 kind=$8 prefix=$9; shift 9
  echo "== $name, $samples samples"
  # shellcheck disable=SC2086
  "$bin/plugrun" "$bin/Plug/$plugin.plu" $generator "$@" --write-raw "$work/stretch.bin" --quiet > /dev/null
  make_capture "$work/stretch.bin" "$work/capture.bin" $(((channels + 7) / 8))
  cat "$work/capture.bin" > /dev/null  # into the page cache
  measure "plugrun --items (load, decode, write)" "$bin/plugrun" "$bin/Plug/$plugin.plu" --raw "$work/capture.bin" \
    --rate 100000000 --channels "$channels" "$@" --items --time
  mv "$work/out" "$work/ours.txt"
  sed -n 's/^\(load\|decode\|write\): /    \1: /p' "$work/err"
  if [[ -n "$decoders" ]] && command -v sigrok-cli > /dev/null; then
    measure "sigrok-cli ($decoders)" sigrok-cli -i "$work/capture.bin" \
      -I "binary:numchannels=$channels:samplerate=100000000" -P "$decoders" -A "$annotation" \
      --protocol-decoder-samplenum
    compare "$work/ours.txt" "$work/out" "$row" "$kind" "$prefix"
  fi
  rm -f "$work/capture.bin" "$work/ours.txt" "$work/out"
}

# SPI mode: initialisation and reads of 512-byte blocks (sigrok's decoder reads blocks of 512 and
# follows no write or R2 response).
run_case "SdSerial, init and CMD17 reads" SdSerial 4 \
  "--sdspi 0,55,a41:0x40000000,1,59,16:0x200,17:0x200,17:0x400,17:0x600 --sd-block 512" \
  "spi:cs=0:clk=1:mosi=2:miso=3,sdcard_spi" "sdcard_spi=acmd1" Out 12 R1 \
  --set chipSelectBus=0 --set clockBus=1 --set dataInBus=2 --set dataOutBus=3 --set blockLength=512

# Native bus, one data line: initialisation, a read and a write of 64-byte blocks (no CID and no
# R3, whose last seven bits sigrok does not show as a CRC).
run_case "SdNative, 1 line, init, read and write" SdNative 3 \
  "--sdnative 0,8:0x1AA,55,a6:2,3,9:0xB3680000,7:0xB3680000,17:0x200,24:0x400 --sdn-width 1 --sdn-block 64" \
  "sdcard_sd:clk=0:cmd=1" "sdcard_sd=field-crc" CMD 7 CRC \
  --set clockBus=0 --set cmdBus=1 --set dataBus=2 --set busWidth=1 --set blockSize=64 --set clockText=12.5MHz

# CompactFlash: register set-up, IDENTIFY, status and 256 data words (no sigrok decoder).
cf_accesses="w:0x16:0xE0,w:0x11:0,w:0x12:1,w:0x13:0,w:0x14:0,w:0x15:0,w:0x17:0xEC,r:0x17:0x58"
cf_accesses+=$(python3 -c 'print("".join(",r:0x10:0x%04X" % (w * 257 & 0xFFFF) for w in range(256)))')
cf_data=$(seq -s, 5 20)
run_case "CF, IDENTIFY and 256 data reads" CF 24 "--cf $cf_accesses --cf-idle-data 0xFFFF --cf-gap 12" "" "" "" "" "" \
  --bus Addr=0,1,2,3,4 --bus "Data=$cf_data" --bus IORD=21 --bus IOWR=22 \
  --setup 4002=#1 --setup 4014=#1 --setup 1=click
