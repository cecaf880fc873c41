#!/usr/bin/env bash
# Decodes synthesised SPI captures with the SPI plug-in (through plugrun) and with sigrok-cli's SPI
# decoder, and compares the words (MOSI and MISO values, in order).
#   bench/compare_spi_sigrok.sh [build folder]        needs sigrok-cli (Debian package)
set -euo pipefail
# shellcheck source=bench/lib.sh
. "$(dirname "$0")/lib.sh"
bin=$root/${1:-build}/bin
export ASAN_OPTIONS=detect_leaks=0

# name | plugrun capture options | plug-in setup | sigrok options
cases=(
  "mode0 msb|--spi 0x9F:0xFF,0x00:0xC2,0x55:0xAA --mode 0|--setup 2035=#1 --setup 3001=click|cpol=0:cpha=0:bitorder=msb-first"
  "mode1 msb|--spi 0x9F:0xFF,0x00:0xC2,0x55:0xAA --mode 1|--setup 2035=#1 --setup 2030=#1 --setup 3001=click|cpol=0:cpha=1:bitorder=msb-first"
  "mode2 msb|--spi 0x9F:0xFF,0x00:0xC2,0x55:0xAA --mode 2|--setup 2035=#1 --setup 2030=#2 --setup 3001=click|cpol=1:cpha=0:bitorder=msb-first"
  "mode3 lsb|--spi 0x9F:0xFF,0x00:0xC2,0x55:0xAA --mode 3 --lsb|--setup 2035=#1 --setup 2030=#3|cpol=1:cpha=1:bitorder=lsb-first"
  "cs gap each word|--spi 0x12:0x34,0x56:0x78,0x9A:0xBC --per-frame 1|--setup 2035=#1 --setup 3001=click|cpol=0:cpha=0:bitorder=msb-first"
  "cs cuts a word|--spi 0xABC:0x123,0xDEF:0x456 --bits 12 --per-frame 1|--setup 2035=#1 --setup 3001=click|cpol=0:cpha=0:bitorder=msb-first"
  "12-bit words|--spi 0xABC:0x123,0x456:0x789 --bits 12 --mode 3|--setup 2035=#1 --setup 2030=#3 --setup 20131=12 --setup 3001=click|cpol=1:cpha=1:bitorder=msb-first:wordsize=12"
)
status=0
for c in "${cases[@]}"; do
  IFS='|' read -r name capture setup sigrok <<<"$c"
  # shellcheck disable=SC2086
  "$bin/plugrun" "$bin/Plug/SPI.plu" $capture $setup --write-raw "$work/c.bin" 2>/dev/null |
    sed -n 's/^\([0-9]*\)-[0-9]* \(MOSI\|MISO\): 0x\([0-9A-F]*\)$/\2 \1 \3/p' > "$work/ours"
  : > "$work/peer"
  for row in mosi miso; do
    sigrok-cli -i "$work/c.bin" -I binary:numchannels=4:samplerate=1000000 -P "spi:cs=0:clk=1:mosi=2:miso=3:$sigrok" \
      -A "spi=$row-data" --protocol-decoder-samplenum 2>/dev/null |
      sed -n "s/^\([0-9]*\)-[0-9]* spi-1: \([0-9A-F]*\)$/${row^^} \1 \2/p" >> "$work/peer"
  done
  # Row and value in order (values as numbers, so "0x00C" and "C" compare equal). The first
  # samples follow two conventions: a word that follows another starts where that one ended here,
  # at its first clock edge in sigrok; they are counted apart.
  normalise() { while read -r r s v; do echo "$r $((16#$v))"; done < "$1"; }
  starts=$(diff <(cut -d' ' -f1,2 "$work/ours") <(cut -d' ' -f1,2 "$work/peer") | grep -c '^<' || true)
  if diff <(normalise "$work/ours") <(normalise "$work/peer") > "$work/diff"; then
    echo "same   $name: $(wc -l < "$work/ours") words; $starts start at another sample"
  else
    echo "DIFFER $name"; head -10 "$work/diff"; status=1
  fi
done
exit $status
