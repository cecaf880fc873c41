#!/usr/bin/env bash
# The ModBus decoder on a line that carries no Modbus: text at 111111 bit/s (9 samples a bit at
# 1 MHz), lines of 62 characters each followed by a pause of 500 us (more than a character, less
# than the 750 us past which any RTU frame ends), repeated to 10 and to 100 million samples. The decode
# must take about ten times the processor time on ten times the samples.
#   bench/plugrun_modbus_text.sh [build folder (build-bench)]
# The build folder holds a Release build of the targets plugrun and ModBus.
set -euo pipefail
# shellcheck source=bench/lib.sh
. "$(dirname "$0")/lib.sh"

# One stretch of 20 lines, idle at both ends, a byte a sample (channel 0 = bit 0).
python3 - "$work/stretch.bin" << 'EOF'
import sys
bit, pause = 9, 500
out = bytearray([1] * pause)
for n in range(20):
    line = (b"%02d the quick brown fox jumps over the lazy dog 0123456789 ABC\n" % n)[:62]
    for c in line:
        levels = [0] + [(c >> k) & 1 for k in range(8)] + [1]
        for level in levels:
            out += bytes([level]) * bit
    out += bytes([1]) * pause
open(sys.argv[1], "wb").write(out)
EOF

# Processor seconds: the wall clock of a decode that reads 100 MB hangs on the machine's load.
first=""
for samples in 10000000 100000000; do
  tile "$work/stretch.bin" "$work/capture.bin"
  "$bin/plugrun" "$bin/Plug/ModBus.plu" --raw "$work/capture.bin" --rate 1000000 --channels 1 \
    --set baudRate=111111 --set useResponse=0 --set requestBus=0 --quiet --time > /dev/null 2> "$work/err"
  decode=$(sed -n 's/^decode: \([0-9.]*\) s (processor \([0-9.]*\) s).*/\2/p' "$work/err")
  printf '%10d samples of text   decode %8.3f s of processor time' "$samples" "$decode"
  if [[ -n "$first" ]]; then
    printf '   %5.1f times the first' "$(echo "$decode / $first" | bc -l)"
  fi
  printf '\n'
  first=${first:-$decode}
done
