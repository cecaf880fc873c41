#!/usr/bin/env bash
# The CAN, Busxfer, LIN, HART, ModBus, DALI and PROFI decoders through plugrun on raw captures of 100 million
# one-byte samples, each beside sigrok-cli's decoder of the protocol on the same file in one run
# (HART and PROFIBUS have none: a plain copy of the capture file is their reference):
# plugrun's decode alone (its --time line) and end to end (load, decode, items written), sigrok-cli
# end to end, and the ratios; the decoded values of both compared.
#   bench/plugrun_raw_can_lin_hart.sh [build folder (build-bench)] [CAN Busxfer LIN HART ModBus DALI PROFI]
#   needs sigrok-cli for the peers; the plug-ins named (all of them by default)
# The build folder holds a Release build of the target plugrun and the plug-ins'.
set -euo pipefail
# shellcheck source=bench/lib.sh
. "$(dirname "$0")/lib.sh"
shift || true
wanted=" ${*:-CAN Busxfer LIN HART ModBus DALI PROFI} "
samples=100000000

# name plugin generator-args plugrun-settings sigrok-decoder sigrok-annotation our-type sigrok-prefix
# [our row: only its items are compared]
bench() {
  local name=$1 plugin=$2 generate=$3 settings=$4 decoder=$5 annotation=$6 type=$7 prefix=$8 row=${9:-}
  [[ "$wanted" == *" $plugin "* ]] || return 0
  # shellcheck disable=SC2086
  "$bin/plugrun" "$bin/Plug/$plugin.plu" $generate --write-raw "$work/stretch.bin" --quiet > /dev/null
  tile "$work/stretch.bin" "$work/capture.bin"
  cat "$work/capture.bin" > /dev/null
  echo "== $name: $samples samples"
  # shellcheck disable=SC2086
  timed "$bin/plugrun" "$bin/Plug/$plugin.plu" --raw "$work/capture.bin" --rate 1000000 \
    --channels 8 $settings --items --time > "$work/ours.txt" 2> "$work/ours.err"
  local ours=$elapsed
  local decode; decode=$(sed -n 's/^decode: \([0-9.]*\) s.*/\1/p' "$work/ours.err")
  printf '  plugrun end to end %8.3f s   decode alone %8.3f s   %d items\n' "$ours" "$decode" \
    "$(($(wc -l < "$work/ours.txt") - 1))"
  if [[ -z "$decoder" ]]; then  # no peer: a plain copy of the capture file as the reference
    timed cp "$work/capture.bin" "$work/copy.bin"
    printf '  plain copy         %8.3f s   ratio end to end %6.2f\n' "$elapsed" "$(echo "$elapsed / $ours" | bc -l)"
    rm -f "$work/copy.bin"
    return
  fi
  if ! command -v sigrok-cli > /dev/null; then
    echo "  sigrok-cli is not installed: no peer figures"
    return
  fi
  timed sigrok-cli -i "$work/capture.bin" -I binary:numchannels=8:samplerate=1000000 \
    -P "$decoder" -A "$annotation" --protocol-decoder-samplenum > "$work/peer.txt" 2> /dev/null
  local peer=$elapsed
  printf '  sigrok-cli         %8.3f s   ratio end to end %6.0f   decode alone %6.0f\n' "$peer" \
    "$(echo "$peer / $ours" | bc -l)" "$(echo "$peer / $decode" | bc -l)"
  local mine theirs
  mine=$(awk -F'\t' -v t="$type" -v r="$row" 'NR > 1 && $2 == t && (r == "" || $1 == r) {printf "%X\n", $3}' \
    "$work/ours.txt" | md5sum)
  theirs=$(grep -o "$prefix: [0-9a-fA-Fx]*" "$work/peer.txt" | sed "s/$prefix: \(0x\)\{0,1\}//" |
    python3 -c 'import sys; print("".join("%X\n" % int(v, 16) for v in sys.stdin.read().split()), end="")' | md5sum)
  [[ "$mine" == "$theirs" ]] && echo "  values the same as sigrok-cli's" || echo "  values DIFFER from sigrok-cli's"
}

bench "CAN 125 kbit/s" CAN "--can 123:1122,x1abcdef:a5,7ef:ffffff,555:5555aa00 --bit-samples 8" \
  "--set busFrequency=125" "can:can_rx=0:nominal_bitrate=125000" "can=data" 10 "Data byte [0-7]"
# The charger messages whose data bytes stay data items (BEM, BACM, BCRM), beside other frames, on
# a line not inverted (as sigrok-cli reads it), so the generator's run takes the settings too.
bench "Busxfer 125 kbit/s" Busxfer \
  "--can x10ff05f4:01020304,x14e8e5f4:00ff0f80,x18e7e5f4:aa,x1abcdef:a5,123:1122,7ef:ffffff --bit-samples 8 --set invert=0" \
  "--set busFrequency=125 --set invert=0" "can:can_rx=0:nominal_bitrate=125000" "can=data" 20 "Data byte [0-7]"
bench "LIN 20000 bit/s" LIN "--lin 01:1234,3c:55aa01,2a:00ff00ff00ff00ff,17:112233,00 --bit-samples 50" \
  "--set baudRate=20000" "uart:rx=0:baudrate=20000,lin:version=2" "lin=data" 4 "Data"
bench "HART 62500 bit/s" HART "--hart 02:80:01:,86:a612345678:03:0000112233,01:c0:02:aa" \
  "--set baudRate=62500 --set txdUsed=0" "" "" 7 ""
bench "ModBus RTU 62500 bit/s" ModBus "--modbus 1103006B0003,1183020000,01100001000204000A0102 --gap 40" \
  "--set baudRate=62500 --set useResponse=0" "uart:rx=0:baudrate=62500,modbus:scchannel=TX:cschannel=RX" \
  "uart=rx-data" 2 "uart-1" Request
bench "DALI 1200 bit/s" DALI "--dali FE90,5A,0BA55A,0A05,C3" "" "dali:dali=0:polarity=active-low" "dali=raw" 6 \
  "Reply"
bench "PROFIBUS 62500 bit/s" PROFI "--profibus sd1:02:01:49,sd2:81:82:6D:3E3C00FF,sd3:22:01:08:0102030405060780,sd4:05:02,sc" \
  "--set baudRate=62500" "" "" 15 ""
bench "PROFIBUS synchronous" PROFI "--profibus sd1:02:01:49,sd2:81:82:6D:3E3C00FF,sd4:05:02,sc --sync" \
  "--set transmission=1 --set baudRate=31250" "" "" 15 ""
