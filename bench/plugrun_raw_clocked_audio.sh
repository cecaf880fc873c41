#!/usr/bin/env bash
# plugrun --items on raw captures of 100 million samples for the IIS, Clockline and AC97 plug-ins,
# each side by side in one run with sigrok-cli's decoder of the protocol on the same file:
# seconds and peak memory of both, plugrun's load, decode and write apart, how many times faster
# plugrun is end to end and its decode alone, and the decoded values of both compared (as the peer
# check compares them). The machine's load (uptime) is printed before and after.
#   bench/plugrun_raw_clocked_audio.sh [build folder (build-bench)] [samples (100000000)]
# The build folder holds a Release build: scripts/build build-bench -DVYN_BUILD_BENCH=ON
# -DVYN_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=Release (the targets plugrun, IIS, Clockline and AC97
# suffice). Needs sigrok-cli (Debian package) for the comparison.
set -euo pipefail
# shellcheck source=bench/lib.sh
. "$(dirname "$0")/lib.sh"
samples=${2:-100000000}

# One row's values of plugrun's items and of sigrok-cli's annotations, compared in order (item
# types whose values are the peer's shifted right are shifted back).
compare() {  # ours peer row shift-json
  python3 - "$@" <<'PY'
import json, sys
ours_file, peer_file, row, shift = sys.argv[1], sys.argv[2], sys.argv[3], json.loads(sys.argv[4])
ours = []
for line in open(ours_file).read().splitlines()[1:]:
    name, kind, value, *_ = line.split("\t")
    if name == row:
        ours.append((int(value) & 0xFFFFFFFF) << shift.get(kind, 0))
peer = []
for line in open(peer_file):
    try:
        peer.append(int(line.rstrip("\n").rsplit(": ", 1)[-1], 16))
    except ValueError:
        pass
same = sum(1 for x, y in zip(ours, peer) if x == y)
print(f"    {row}: {len(ours)} items here, {len(peer)} from sigrok-cli, {same} equal in order")
PY
}

run_case() {  # name plugin generator-args sigrok-decoder sigrok-annotation row shift-json [plugrun settings...]
  local name=$1 plugin=$2 generator=$3 decoder=$4 annotation=$5 row=$6 shift=$7; shift 7
  echo "== $name, $samples samples"
  # shellcheck disable=SC2086
  "$bin/plugrun" "$bin/Plug/$plugin.plu" $generator --write-raw "$work/stretch.bin" --quiet > /dev/null
  local channels=4
  tile "$work/stretch.bin" "$work/capture.bin"
  cat "$work/capture.bin" > /dev/null  # into the page cache
  measure_into_files "plugrun --items (load, decode, write)" "$bin/plugrun" "$bin/Plug/$plugin.plu" --raw "$work/capture.bin" \
    --rate 100000000 --channels "$channels" "$@" --items --time
  mv "$work/out" "$work/ours.txt"
  sed -n 's/^\(load\|decode\|write\): /    \1: /p' "$work/err"
  local ours=$last_seconds decode
  decode=$(sed -n 's/^decode: \([0-9.]*\) s.*/\1/p' "$work/err")
  if command -v sigrok-cli > /dev/null; then
    measure_into_files "sigrok-cli ($decoder)" sigrok-cli -i "$work/capture.bin" \
      -I "binary:numchannels=$channels:samplerate=100000000" -P "$decoder" -A "${decoder%%:*}=$annotation" \
      --protocol-decoder-samplenum
    awk -v peer="$last_seconds" -v ours="$ours" -v decode="$decode" \
      'BEGIN { printf "    faster than sigrok-cli: %.1fx end to end, %.1fx decode alone\n", peer / ours, peer / decode }'
    compare "$work/ours.txt" "$work/out" "$row" "$shift"
  fi
  rm -f "$work/capture.bin" "$work/ours.txt" "$work/out"
}

uptime
iis_words=$(python3 -c 'import random; random.seed(5); print(",".join("0x%04X:0x%04X" % (random.randrange(65536), random.randrange(65536)) for _ in range(64)))')
run_case "IIS, 16-bit words" IIS "--iis $iis_words" "i2s:sck=0:ws=1:sd=2" left Low '{}' \
  --set sampleLenIndex=1 --set validLenIndex=1

spi_words=$(python3 -c 'import random; random.seed(3); print(",".join("0x%02X:0x%02X" % (random.randrange(256), random.randrange(256)) for _ in range(256)))')
run_case "Clockline, 8-bit words, CS frames of 16" Clockline "--spi $spi_words --per-frame 16" \
  "spi:cs=0:clk=1:mosi=2:miso=3:cpol=0:cpha=0:bitorder=msb-first" mosi-data DATA1 '{}'

ac97_frames=$(python3 -c 'import random; random.seed(7); print(",".join("0x%05X:0x%05X" % (random.randrange(1 << 20) & 0xFF000, random.randrange(1 << 20) & 0xFFFF0) for _ in range(32)))')
run_case "AC97, frames on SDATA_OUT and SDATA_IN" AC97 "--ac97 $ac97_frames --ac97-half 4" \
  "ac97:clk=0:sync=1:out=2:in=3" slot-out-raw OUT '{"2": 12, "3": 4}' \
  --set clockBus=0 --set syncBus=1 --set outBus=2 --set inBus=3
uptime
