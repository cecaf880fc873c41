#!/usr/bin/env bash
# plugrun end to end on raw SPI captures, side by side in one run with sigrok-cli's SPI decoder on
# the same file and with cat reading it from the page cache:
#   - 100 million samples (CS, CLK, MOSI, MISO on channels 0-3 of one-byte samples, mode 0, 8-bit
#     words MSB first, 16 words a chip-select frame, 4 samples a clock half period), dense (the
#     frames back to back: a change every few samples) and sparse (a stretch of 256 words, then a
#     million idle samples): seconds and peak memory of plugrun (load, decode, write apart) and of
#     sigrok-cli; the words of both compared;
#   - loading speed: plugrun's load alone (its --time) against `cat FILE > /dev/null` with the file
#     in the page cache, taken in turns several times (a shared machine's figures scatter): the
#     best and the median of each;
#   - 1,000 million samples, dense: plugrun's seconds and peak memory (once).
#   bench/plugrun_raw_spi.sh [build folder (build-bench)] [repeats (5)]      needs sigrok-cli
# The build folder holds a Release build: scripts/build build-bench -DVYN_BUILD_BENCH=ON
# -DVYN_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=Release (the targets plugrun and SPI suffice).
set -euo pipefail
# shellcheck source=bench/lib.sh
. "$(dirname "$0")/lib.sh"
repeats=${2:-5}

# One stretch of 256 random words in frames of 16 (it begins and ends with chip select high, so
# copies join cleanly, and idle samples after it repeat its last one).
words=$(python3 -c 'import random; random.seed(3); print(",".join("0x%02X:0x%02X" % (random.randrange(256), random.randrange(256)) for _ in range(256)))')
"$bin/plugrun" "$bin/Plug/SPI.plu" --spi "$words" --per-frame 16 --write-raw "$work/stretch.bin" --quiet > /dev/null
make_capture() {  # samples idle-samples-after-each-stretch file
  python3 - "$1" "$2" "$work/stretch.bin" "$3" <<'PY'
import sys
samples, idle, stretch, out = int(sys.argv[1]), int(sys.argv[2]), open(sys.argv[3], 'rb').read(), sys.argv[4]
unit = stretch + stretch[-1:] * idle
block = unit * max(1, (1 << 24) // len(unit))
with open(out, 'wb') as f:
    left = samples
    while left > 0:
        f.write(block[:left]); left -= len(block[:left])
PY
}

measure_label='%-34s'

# "best median" of the numbers on standard input
best_median() { sort -g | awk '{v[NR] = $1} END {printf "%.3f %.3f\n", v[1], v[int((NR + 1) / 2)]}'; }

plugrun_raw=("$bin/plugrun" "$bin/Plug/SPI.plu" --rate 1e8 --channels 4 --raw)  # then the file

# cat and plugrun's load in turns, `repeats` times each.
loading_speed() {  # file
  local file=$1 bytes start end
  bytes=$(stat -c %s "$file")
  : > "$work/cat.s"; : > "$work/load.s"
  for ((i = 0; i < repeats; ++i)); do
    start=$(date +%s.%N); cat "$file" > /dev/null; end=$(date +%s.%N)
    echo "$end - $start" | bc >> "$work/cat.s"
    "${plugrun_raw[@]}" "$file" --quiet --time 2>&1 > /dev/null | sed -n 's/^load: \([0-9.]*\) s.*/\1/p' >> "$work/load.s"
  done
  local cat_best cat_median load_best load_median
  read -r cat_best cat_median < <(best_median < "$work/cat.s")
  read -r load_best load_median < <(best_median < "$work/load.s")
  local mb; mb=$(echo "$bytes / 1048576" | bc -l)
  printf '    %-30s best %6.3f s (%5.0f MB/s)  median %6.3f s (%5.0f MB/s)\n' "cat FILE > /dev/null" \
    "$cat_best" "$(echo "$mb / $cat_best" | bc -l)" "$cat_median" "$(echo "$mb / $cat_median" | bc -l)"
  printf '    %-30s best %6.3f s (%5.0f MB/s)  median %6.3f s (%5.0f MB/s)\n' "plugrun load (--time)" \
    "$load_best" "$(echo "$mb / $load_best" | bc -l)" "$load_median" "$(echo "$mb / $load_median" | bc -l)"
  printf '    load speed against cat: best %.0f %%, median %.0f %% (%d runs each)\n' \
    "$(echo "100 * $cat_best / $load_best" | bc -l)" "$(echo "100 * $cat_median / $load_median" | bc -l)" "$repeats"
}

spi_setup=(--setup 2035=#1 --setup 3001=click)
run_case() {  # name samples idle-samples sigrok-and-repeats(yes/no)
  local name=$1 samples=$2 idle=$3 file=$work/capture.bin
  make_capture "$samples" "$idle" "$file"
  local bytes; bytes=$(stat -c %s "$file")
  echo "== $name: $samples samples ($((bytes / 1024 / 1024)) MB raw file)"
  cat "$file" > /dev/null  # into the page cache
  # One run unmeasured: the first run after the file was written finds the memory less ready.
  "${plugrun_raw[@]}" "$file" --quiet > /dev/null
  [[ $4 == no ]] || loading_speed "$file"
  measure "plugrun (load, decode, write)" "${plugrun_raw[@]}" "$file" "${spi_setup[@]}" --time \
    > "$work/ours.txt" 2> "$work/ours.err"
  sed 's/^/    /' "$work/ours.err"
  echo "    words: $(grep -c ': 0x' "$work/ours.txt")"
  [[ $4 == yes ]] || return 0
  if ! command -v sigrok-cli > /dev/null; then
    echo "sigrok-cli is not installed: its case is skipped"
    return 0
  fi
  measure "sigrok-cli (spi decoder)" sigrok-cli -i "$file" -I binary:numchannels=4:samplerate=100000000 \
    -P spi:cs=0:clk=1:mosi=2:miso=3:cpol=0:cpha=0:bitorder=msb-first -A spi=mosi-data:miso-data \
    --protocol-decoder-samplenum > "$work/peer.txt" 2> /dev/null
  # The words in order per row.
  ours() { sed -n "s/^[0-9]*-[0-9]* $1: 0x\([0-9A-F]*\)$/\1/p" "$work/ours.txt"; }
  peer() { sed -n "s/^[0-9]*-[0-9]* spi-1: \([0-9A-F]*\)$/\1/p" "$work/peer.txt" | awk "NR % 2 == $2"; }
  echo "    sigrok-cli words: $(grep -c 'spi-1' "$work/peer.txt")"
  for row in MOSI:0 MISO:1; do  # sigrok-cli prints the MISO word of a pair first
    if diff -q <(ours "${row%:*}") <(peer "${row%:*}" "${row#*:}") > /dev/null; then
      echo "    ${row%:*} words the same"
    else
      echo "    ${row%:*} words DIFFER"
    fi
  done
  rm -f "$work/peer.txt"
}

run_case "dense" 100000000 0 yes
run_case "sparse" 100000000 1000000 yes
run_case "dense" 1000000000 0 no
