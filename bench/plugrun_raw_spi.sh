#!/usr/bin/env bash
# plugrun end to end on raw SPI captures, side by side in one run with sigrok-cli's SPI decoder on
# the same file and with cat reading it from the page cache:
#   - 100 million samples (CS, CLK, MOSI, MISO on channels 0-3 of one-byte samples, mode 0, 8-bit
#     words MSB first, 16 words a chip-select frame, 4 samples a clock half period): seconds and
#     peak memory of plugrun (load, decode, write apart) and of sigrok-cli; the words of both compared;
#   - loading speed: plugrun's load against `cat FILE > /dev/null` with the file in the page cache;
#   - 1,000 million samples: plugrun's seconds and peak memory.
#   bench/plugrun_raw_spi.sh [build folder (build-bench)]      needs sigrok-cli (Debian package)
# The build folder holds a Release build: scripts/build build-bench -DVYN_BUILD_BENCH=ON
# -DVYN_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=Release (the targets plugrun and SPI suffice).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$root/${1:-build-bench}/bin
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen
exec 3>&1  # the figures, whatever a measured command's output is sent to

# One stretch of 256 random words in frames of 16, repeated to the sample count (each stretch
# begins and ends with chip select high, so the copies join cleanly).
words=$(python3 -c 'import random; random.seed(3); print(",".join("0x%02X:0x%02X" % (random.randrange(256), random.randrange(256)) for _ in range(256)))')
"$bin/plugrun" "$bin/Plug/SPI.plu" --spi "$words" --per-frame 16 --write-raw "$work/stretch.bin" --quiet > /dev/null
make_capture() {  # samples file
  python3 - "$1" "$work/stretch.bin" "$2" <<'PY'
import sys
samples, stretch, out = int(sys.argv[1]), open(sys.argv[2], 'rb').read(), sys.argv[3]
block = stretch * max(1, (1 << 24) // len(stretch))
with open(out, 'wb') as f:
    left = samples
    while left > 0:
        f.write(block[:left]); left -= len(block[:left])
PY
}

# peak resident memory (MB) and seconds of a command, from /usr/bin/time -v
measure() {  # name command...
  local name=$1; shift
  /usr/bin/time -v -o "$work/time" "$@"
  local peak seconds
  peak=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time")
  seconds=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/time")
  printf '%-34s %10s  peak %6d MB\n' "$name" "$seconds" $((peak / 1024)) >&3
}

spi_setup=(--setup 2035=#1 --setup 3001=click)
run_size() {  # samples
  local samples=$1 file=$work/capture-$1.bin
  make_capture "$samples" "$file"
  local bytes; bytes=$(stat -c %s "$file")
  echo "== $samples samples ($((bytes / 1024 / 1024)) MB raw file)"
  cat "$file" > /dev/null  # into the page cache
  local start end
  start=$(date +%s.%N); cat "$file" > /dev/null; end=$(date +%s.%N)
  printf '%-34s %10.3f s  %8.0f MB/s\n' "cat FILE > /dev/null" "$(echo "$end - $start" | bc)" \
    "$(echo "$bytes / 1048576 / ($end - $start)" | bc -l)"
  measure "plugrun (load, decode, write)" "$bin/plugrun" "$bin/Plug/SPI.plu" --raw "$file" --rate 1e8 --channels 4 \
    "${spi_setup[@]}" --time > "$work/ours-$samples.txt" 2> "$work/ours-$samples.err"
  sed 's/^/    /' "$work/ours-$samples.err"
  local load; load=$(sed -n "s/^load: \([0-9.]*\) s.*/\1/p" "$work/ours-$samples.err")
  printf '    loading speed: %.0f MB/s\n' "$(echo "$bytes / 1048576 / $load" | bc -l)"
  echo "    words: $(grep -c ': 0x' "$work/ours-$samples.txt")"
}

run_size 100000000
if command -v sigrok-cli > /dev/null; then
  file=$work/capture-100000000.bin
  measure "sigrok-cli (spi decoder)" sigrok-cli -i "$file" -I binary:numchannels=4:samplerate=100000000 \
    -P spi:cs=0:clk=1:mosi=2:miso=3:cpol=0:cpha=0:bitorder=msb-first -A spi=mosi-data:miso-data \
    --protocol-decoder-samplenum > "$work/peer.txt" 2> /dev/null
  # The words in order per row.
  ours() { sed -n "s/^[0-9]*-[0-9]* $1: 0x\([0-9A-F]*\)$/\1/p" "$work/ours-100000000.txt"; }
  peer() { sed -n "s/^[0-9]*-[0-9]* spi-1: \([0-9A-F]*\)$/\1/p" "$work/peer.txt" | awk "NR % 2 == $2"; }
  echo "    sigrok-cli words: $(grep -c 'spi-1' "$work/peer.txt")"
  for row in MOSI:0 MISO:1; do  # sigrok-cli prints the MISO word of a pair first
    if diff -q <(ours "${row%:*}") <(peer "${row%:*}" "${row#*:}") > /dev/null; then
      echo "    ${row%:*} words the same"
    else
      echo "    ${row%:*} words DIFFER"
    fi
  done
else
  echo "sigrok-cli is not installed: its case is skipped"
fi
rm -f "$work"/capture-100000000.bin "$work"/ours-100000000.txt "$work/peer.txt"
run_size 1000000000
