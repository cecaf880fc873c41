#!/usr/bin/env bash
# plugrun --items on raw captures of 100 million samples for the SdSerial, SdNative, DigRF, Spiform
# and QuadSPI plug-ins, side by side in one run with sigrok-cli's decoder of the protocol on the
# same file where it has one (sdcard_spi over spi, sdcard_sd, spi for the serial-flash commands);
# where it has none (DigRF, quad lines), a plain copy of the same file is the reference. Seconds
# and peak memory of both, plugrun's load, decode and write apart, and where sigrok-cli decodes
# the same values, those compared (R1 responses in SPI mode, the CRC7 of the native bus's CMD
# tokens).
#   bench/plugrun_raw_sd_spiform.sh [build folder (build-bench)] [samples (100000000)] [case name filter]
# The build folder holds a Release build: scripts/build build-bench -DVYN_BUILD_BENCH=ON
# -DVYN_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=Release (the targets plugrun, SdSerial, SdNative,
# DigRF, Spiform and QuadSPI suffice). Needs sigrok-cli (Debian package) for the comparison.
set -euo pipefail
# shellcheck source=bench/lib.sh
. "$(dirname "$0")/lib.sh"
samples=${2:-100000000}
only=${3:-}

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

# sigrok-cli's decoder on the file, or without one a plain copy of it; row, type and prefix
# empty: the seconds alone.
run_case() {  # name plugin channels generator-args sigrok-decoders annotation row type prefix [plugrun settings...]
  local name=$1 plugin=$2 channels=$3 generator=$4 decoders=$5 annotation=$6 row=$7 kind=$8 prefix=$9; shift 9
  [[ -n $only && $name != *"$only"* ]] && return
  echo "== $name, $samples samples"
  # shellcheck disable=SC2086
  "$bin/plugrun" "$bin/Plug/$plugin.plu" $generator "$@" --write-raw "$work/stretch.bin" --quiet > /dev/null
  tile "$work/stretch.bin" "$work/capture.bin" $(((channels + 7) / 8))
  cat "$work/capture.bin" > /dev/null  # into the page cache
  measure_into_files "plugrun --items (load, decode, write)" "$bin/plugrun" "$bin/Plug/$plugin.plu" --raw "$work/capture.bin" \
    --rate 100000000 --channels "$channels" "$@" --items --time
  mv "$work/out" "$work/ours.txt"
  sed -n 's/^\(load\|decode\|write\): /    \1: /p' "$work/err"
  echo "    $(($(wc -l < "$work/ours.txt") - 1)) items"
  if [[ -z "$decoders" ]]; then
    measure_into_files "plain copy of the file (no decoder)" cp "$work/capture.bin" "$work/copy.bin"
    rm -f "$work/copy.bin"
  elif command -v sigrok-cli > /dev/null; then
    measure_into_files "sigrok-cli ($decoders)" sigrok-cli -i "$work/capture.bin" \
      -I "binary:numchannels=$channels:samplerate=100000000" -P "$decoders" -A "$annotation" \
      --protocol-decoder-samplenum
    if [[ -n "$row" ]]; then
      compare "$work/ours.txt" "$work/out" "$row" "$kind" "$prefix"
    else
      echo "    $(wc -l < "$work/out") annotations from sigrok-cli"
    fi
  fi
  rm -f "$work/capture.bin" "$work/ours.txt" "$work/out"
}

uptime

# SPI mode: initialisation and reads of 512-byte blocks (sigrok's decoder reads blocks of 512 and
# follows no write or R2 response).
run_case "SdSerial, init and CMD17 reads" SdSerial 4 \
  "--sdspi 0,55,a41:0x40000000,1,59,16:0x200,17:0x200,17:0x400,17:0x600 --sd-block 512" \
  "spi:cs=0:clk=1:mosi=2:miso=3,sdcard_spi" "sdcard_spi=acmd1" Out 12 R1 \
  --set chipSelectBus=0 --set clockBus=1 --set dataInBus=2 --set dataOutBus=3 --set blockLength=512

# Native bus: initialisation, a read and a write of 64-byte blocks (no CID and no R3, whose last
# seven bits sigrok does not show as a CRC), on one data line and on four.
sdn_commands="0,8:0x1AA,55,a6:2,3,9:0xB3680000,7:0xB3680000,17:0x200,24:0x400"
run_case "SdNative, 1 line, init, read and write" SdNative 3 \
  "--sdnative $sdn_commands --sdn-width 1 --sdn-block 64" \
  "sdcard_sd:clk=0:cmd=1" "sdcard_sd=field-crc" CMD 7 CRC \
  --set clockBus=0 --set cmdBus=1 --set dataBus=2 --set busWidth=1 --set blockSize=64 --set clockText=12.5MHz
run_case "SdNative, 4 lines, init, read and write" SdNative 6 \
  "--sdnative $sdn_commands --sdn-width 4 --sdn-block 512" \
  "sdcard_sd:clk=0:cmd=1" "sdcard_sd=field-crc" CMD 7 CRC \
  --bus CLK=0 --bus CMD=1 --bus DATA=2,3,4,5 --set clockBus=0 --set cmdBus=1 --set dataBus=2 --set busWidth=4 --set blockSize=512 --set clockText=12.5MHz

# DigRF: control frames, and Rx 16 sample packets (no sigrok decoder).
digrf_frames=$(python3 -c 'print(",".join("%s:0x%02X:0x%04X" % ("wr"[a % 2], a & 0x7F, a * 771 & 0xFFFF) for a in range(64)))')
run_case "DigRF, control frames" DigRF 3 "--digrf $digrf_frames" "" "" "" "" "" --set displayFormat=hex
digrf_samples=$(python3 -c 'print(",".join("0x%04X:0x%04X" % (s * 257 & 0xFFFF, s * 4099 & 0xFFFF) for s in range(64)))')
run_case "DigRF, Rx 16 sample packets" DigRF 3 "--digrf $digrf_samples --digrf-kind 5" "" "" "" "" ""

# Serial-flash commands: page programs of 64 bytes and reads of 64 (sigrok's spi decoder gives
# the bytes; its spiflash decoder on top of it would only add time).
page=$(python3 -c 'print(".".join("0x%02X" % (b * 37 & 0xFF) for b in range(64)))')
reads=$(python3 -c 'print(".".join("0:0x%02X" % (b * 11 & 0xFF) for b in range(64)))')
run_case "Spiform, program and read" Spiform 5 \
  "--spiform 0x06,0x02.0x12.0x34.0x56.$page,0x05.0:0x03,0x03.0x12.0x34.0x56.$reads" \
  "spi:cs=0:clk=1:mosi=2:miso=3" "spi=mosi-data" "" "" ""

# Quad lines: quad reads of 64 bytes (segments of four) and status reads (sigrok's spi decoder reads one line; it
# times the single-line parts).
quad=$(python3 -c 'print(".".join("q:" + "".join("%02X" % ((w * 4 + b) * 29 & 0xFF) for b in range(4)) for w in range(16)))')
run_case "QuadSPI, quad reads and status" QuadSPI 6 \
  "--quadspi s:EB.q:ABCDEF.q:0000.$quad,s:05.o:1C,s:06,s:EB.q:001000.q:0000.$quad --quadspi-family 3" \
  "spi:cs=0:clk=1:mosi=2:miso=3" "spi=mosi-data" "" "" ""
