#!/usr/bin/env bash
# The busy decoders on real hardware captures (../shared/captures), each capture repeated to a
# large raw capture (100 million samples by default; 1e9 for the memory and load figures), run
# through two builds of plugrun side by side in one run: the build at hand and an older one (the
# build before a change, in a worktree of its own). The runs of the two builds alternate, so a
# shared machine's load falls on both alike. Per decoder and build: the lines' edges (changes of
# the channels the decoder reads, counted on the capture and scaled to its copies), plugrun's
# stages (--time), the decode stage's processor seconds (all its threads: the searches and the
# sample window's reader), its M edges a second by the clock and by processor time and its M
# samples a second (most real captures are quiet between bursts: there the decode stage's time is
# mostly passing over quiet samples, and its edges a second say little), the end-to-end seconds
# against the floor (that build's start-up on a short piece of the capture, reading the capture
# from the page cache with cat, writing the items' bytes with dd), the peak memory; each the
# median of the runs. The two builds' item files are compared with cmp (a
# faster build must list the same items).
#   bench/plugrun_real.sh [build folder (build-bench)] [older build folder, absolute (none)]
#                         [samples (100000000)] [runs (3)] [name: that one alone, or all]
# The settings of each capture are those of its case in the plug-in's tests/peer.json. IIS has no
# capture of its own: it reads the AC'97 capture (BIT_CLK as SCK, SYNC as WS, SDATA_IN as SD), a
# clocked serial line of the same shape.
# Both build folders hold Release builds (-DCMAKE_BUILD_TYPE=Release) of plugrun and the plug-ins
# below. VYN_NO_WIDE=1 in the script's environment times the searches' forms of a processor without
# AVX-512 (a build older than that switch uses the wide ones where the processor has them). One
# 1e9-sample run at a time on a shared machine: the capture takes up to 2 GB of disk and of page
# cache, and is removed when the decoder is done.
set -euo pipefail
# shellcheck source=bench/lib.sh
. "$(dirname "$0")/lib.sh"
old=${2:-}
samples=${3:-100000000}
runs=${4:-3}
only=${5:-}
[[ $only == all ]] && only=
captures=$root/../shared/captures
[[ -d $captures ]] || captures=/work/shared/captures

median() { sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

# A manifest column of one capture.
manifest_field() {  # capture column-name
  awk -F'\t' -v file="$1" -v column="$2" \
    'NR == 1 {for (i = 1; i <= NF; i++) at[$i] = i; next} $at["file"] == file {print $at[column]}' \
    "$captures/MANIFEST.tsv"
}

# The plugrun arguments of the first case of a plug-in's peer cases that reads the capture, one a line.
peer_settings() {  # plug-in-folder capture
  python3 - "$root/plugins/$1/tests/peer.json" "$2" <<'PY'
import json, sys
cases = json.load(open(sys.argv[1]))["cases"]
case = next(c for c in cases if c.get("capture") == sys.argv[2])
for argument in case.get("plugrun", []):
    print(argument)
PY
}

# The changes of the given channels between each sample and the next (the last one's next being
# the first, as the copies join), over the whole capture of $samples samples.
edges_of() {  # stretch bytes-a-sample channels(comma-separated)
  python3 - "$1" "$2" "$3" "$samples" <<'PY'
import sys
data, unit = open(sys.argv[1], 'rb').read(), int(sys.argv[2])
channels, samples = [int(c) for c in sys.argv[3].split(",")], int(sys.argv[4])
count = len(data) // unit
mask = sum(1 << c for c in channels).to_bytes(unit, 'little') * count
here = int.from_bytes(data, 'little')
after = int.from_bytes(data[unit:] + data[:unit], 'little')
changes = ((here ^ after) & int.from_bytes(mask, 'little')).bit_count()
print(changes * samples // count)
PY
}

# One build's run of a decoder: its figures appended to $work/<label>.<figure>.
run_build() {  # label bin plugin rate channels settings...
  local label=$1 bin=$2 plugin=$3 rate=$4 channels=$5; shift 5
  local run=("$bin/plugrun" "$bin/Plug/$plugin" --rate "$rate" --channels "$channels" "$@")
  /usr/bin/time -v -o "$work/time" "${run[@]}" --raw "$work/capture.bin" --items --time \
    > "$work/$label.items" 2> "$work/err" || { cat "$work/err" >&2; return 1; }
  for stage in load decode write; do
    sed -n "s/^$stage: \([0-9.]*\) s.*/\1/p" "$work/err" >> "$work/$label.$stage"
  done
  sed -n 's/^decode: .*processor \([0-9.]*\) s.*/\1/p' "$work/err" >> "$work/$label.cpu"
  seconds_of "$work/time" >> "$work/$label.total"
  peak_of "$work/time" >> "$work/$label.peak"
  floor_seconds "$work/capture.bin" "$work/$label.items" "${run[@]}" --raw "$work/start.bin" --quiet \
    >> "$work/$label.floor"
}

report_build() {  # name label edges
  local name=$1 label=$2 edges=$3 load decode cpu write total floor peak
  load=$(median < "$work/$label.load"); decode=$(median < "$work/$label.decode")
  write=$(median < "$work/$label.write"); cpu=$(median < "$work/$label.cpu")
  total=$(median < "$work/$label.total"); floor=$(median < "$work/$label.floor")
  peak=$(median < "$work/$label.peak")
  # A stage shorter than the clock tells (--time prints milliseconds) counts as one millisecond.
  decode=$(echo "if ($decode < 0.001) 0.001 else $decode" | bc -l)
  cpu=$(echo "if ($cpu < 0.001) 0.001 else $cpu" | bc -l)
  printf '%-9s %-4s %7.2f %7.3f %8.3f %8.3f %7.3f %9.0f %9.0f %9.0f %7.3f %7.3f %6.2f %7d\n' "$name" "$label" \
    "$(echo "$edges / 1000000" | bc -l)" "$load" "$decode" "$cpu" "$write" "$(echo "$edges / 1000000 / $decode" | bc -l)" \
    "$(echo "$edges / 1000000 / $cpu" | bc -l)" "$(echo "$samples / 1000000 / $decode" | bc -l)" "$total" "$floor" \
    "$(echo "$total / $floor" | bc -l)" "$peak" >&3
}

echo "== $samples samples a capture, the median of $runs runs; $(uptime)" >&3
printf '%-9s %-4s %7s %7s %8s %8s %7s %9s %9s %9s %7s %7s %6s %7s\n' name build "edges M" "load s" "decode s" "(cpu s)" "write s" \
  "M edges/s" "(cpu)" "M samp/s" "total s" "floor s" ratio "peak MB" >&3
real() {  # name plugin plug-in-folder capture edge-channels [settings...] (none: the peer case's)
  local name=$1 plugin=$2 folder=$3 capture=$4 channels_read=$5; shift 5
  [[ -n $only && $only != "$name" ]] && return 0
  local settings=("$@")
  ((${#settings[@]} > 0)) || mapfile -t settings < <(peer_settings "$folder" "$capture")
  local rate unit
  rate=$(manifest_field "$capture" samplerate)
  unit=$(manifest_field "$capture" unitsize)
  xz -dc "$captures/$capture" > "$work/stretch.bin"
  tile "$work/stretch.bin" "$work/capture.bin" "$unit"
  head -c $((65536 * unit)) "$work/stretch.bin" > "$work/start.bin"
  cat "$work/capture.bin" > /dev/null  # into the page cache
  local edges labels=(new)
  edges=$(edges_of "$work/stretch.bin" "$unit" "$channels_read")
  [[ -z $old ]] || labels=(old new)
  rm -f "$work"/old.* "$work"/new.*
  for ((i = 0; i < runs; ++i)); do
    for label in "${labels[@]}"; do
      local from=$bin
      [[ $label == new ]] || from=$old/bin
      run_build "$label" "$from" "$plugin" "$rate" $((unit * 8)) "${settings[@]}"
    done
  done
  for label in "${labels[@]}"; do report_build "$name" "$label" "$edges"; done
  if [[ -n $old ]] && ! cmp -s "$work/old.items" "$work/new.items"; then
    echo "$name: the two builds' items DIFFER" >&3
  fi
  rm -f "$work/capture.bin" "$work/stretch.bin"
}

real SPI SPI.plu SPI spi/spi_atmega32_00.bin.xz 0,1,2
real USB-full USB1.1.plu USB usb/olimex_stm32-h103_usb_hid.bin.xz 0,1
real USB-low USB1.1.plu USB usb/rt-mwk01_snippet.bin.xz 0,1
real JTAG JTAG.plu JTAG jtag/glyn_tonga2_reset.bin.xz 1,2,3,4
real DMX512 DMX512.plu DMX512 dmx512/dmx4all_6mhz_all_85.bin.xz 0
real IIS IIS.plu IIS ac97/ac97_ad1981a_powerup2_100mhz.bin.xz 0,1,2 \
  --set sckBus=0 --set wsBus=2 --set sdBus=1
real SD-SPI SdSerial.plu SdSerial sdcard_spi/xmore_512mb_read_3blocks_A.bin.xz 0,1,2,3
real AC97 AC97.plu AC97 ac97/ac97_ad1981a_powerup2_100mhz.bin.xz 0,1,2
real CAN CAN.plu CAN can/mcp2515dm-bm-125kbits_bus_load_25percent.bin.xz 2
real LIN LIN.plu LIN lin/lin_malformed2.bin.xz 0
real I2C I2C.plu I2C i2c/samsung_syncmaster245b.bin.xz 0,1
real ModBus ModBus.plu ModBus modbus/flowmeter_target_20liter_per_min.bin.xz 2
real 1-Wire Monowire.plu Monowire onewire/sockit_owm_onewire.bin.xz 0
echo "== done; $(uptime)" >&3
