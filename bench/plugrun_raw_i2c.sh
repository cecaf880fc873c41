#!/usr/bin/env bash
# The two-wire plug-ins (SMBus, PMBus, the older I2C, SHT1x) through plugrun on raw captures of
# 100 million samples, side by side in one run with sigrok-cli's I2C decoder on the same I2C file:
# seconds of load, decode alone and write (plugrun --time) and end to end (plugrun --items into a
# file, sigrok-cli with its annotations into a file), and the ratios. sigrok has no SHT1x decoder:
# a plain copy of the SHT1x file is its reference.
#   bench/plugrun_raw_i2c.sh [build folder (build-bench)] [samples (100000000)] [earlier Plug folder]
# With an earlier Plug folder (the plug-ins of an earlier build), those of its plug-ins that are
# there run too, each beside the current one, in the same run.
# The build folder holds a Release build: scripts/build build-bench -DVYN_BUILD_BENCH=ON
# -DVYN_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=Release (the targets plugrun SMBus PMBus I2C Bareframe).
set -euo pipefail
# shellcheck source=bench/lib.sh
. "$(dirname "$0")/lib.sh"
samples=${2:-100000000}
before=${3:-}

# One stretch of transactions (writes, reads after a repeated START), repeated to the sample count.
i2c=$(python3 -c 'import random; random.seed(5); print(";".join("%02xw:%02x,%02x+%02xr:%02x,%02xn" % ((a := random.randrange(8, 120)), random.randrange(256), random.randrange(256), a, random.randrange(256), random.randrange(256)) for _ in range(64)))')
sht=$(python3 -c 'import random; random.seed(6); print(";".join("%02x:%02x,%02x,%02xn" % (random.choice((3, 5)), random.randrange(64), random.randrange(256), random.randrange(256)) for _ in range(64)))')
"$bin/plugrun" "$bin/Plug/SMBus.plu" --i2c "$i2c" --half 5 --write-raw "$work/i2c.stretch" --quiet > /dev/null
"$bin/plugrun" "$bin/Plug/Bareframe.plu" --sht11 "$sht" --sht-half 5 --write-raw "$work/sht.stretch" --quiet > /dev/null
tile "$work/i2c.stretch" "$work/i2c.bin"
tile "$work/sht.stretch" "$work/sht.bin"
cat "$work/i2c.bin" "$work/sht.bin" > /dev/null  # into the page cache

seconds() {  # command... ; prints the wall seconds
  timed "$@" > /dev/null 2>&1
  echo "$elapsed"
}
old_setup=(--setup 2000=#0 --setup 2001=#1 --setup 2023=click --setup 1=click)
echo "== $samples samples a capture; $(uptime)"
peer=""
if command -v sigrok-cli > /dev/null; then
  peer=$(seconds sh -c "sigrok-cli -i '$work/i2c.bin' -I binary:numchannels=2:samplerate=100000000 -P i2c:scl=0:sda=1 \
    -A i2c --protocol-decoder-samplenum > '$work/peer.txt'")
  printf '%-28s end to end %8.2f s\n' "sigrok-cli (i2c)" "$peer"
fi
run_case() {  # label plug-in file kind args...
  local label=$1 plugin=$2 kind=$3
  shift 3
  local times load decode write total
  times=$("$bin/plugrun" "$plugin" "$@" --quiet --time 2>&1 >/dev/null)
  load=$(sed -n 's/^load: \([0-9.]*\) s.*/\1/p' <<< "$times")
  decode=$(sed -n 's/^decode: \([0-9.]*\) s.*/\1/p' <<< "$times")
  write=$(sed -n 's/^write: \([0-9.]*\) s.*/\1/p' <<< "$times")
  total=$(seconds sh -c "'$bin/plugrun' '$plugin' $* --items > '$work/ours.txt'")
  printf '%-28s load %6.3f s  decode %6.3f s  write %6.3f s  end to end %6.2f s' "$label" "$load" "$decode" \
    "$write" "$total"
  if [[ -n $peer && $kind == i2c ]]; then
    printf '  ratios: decode %5.0fx  end to end %4.0fx' "$(echo "$peer / $decode" | bc -l)" \
      "$(echo "$peer / $total" | bc -l)"
  fi
  if [[ $kind == sht ]]; then
    local copied
    copied=$(seconds cp "$work/sht.bin" "$work/copy.bin")
    rm -f "$work/copy.bin"
    printf '  plain copy of the file %6.3f s' "$copied"
  fi
  echo
}
for case in "SMBus:i2c" "PMBus:i2c" "I2C:i2c" "Bareframe:sht"; do
  plug=${case%:*} kind=${case#*:}
  args=(--raw "$work/$kind.bin" --rate 1e8 --channels 2)
  [[ $plug == I2C ]] && args+=("${old_setup[@]}")
  [[ $plug == PMBus ]] && args+=(--set protocolType=5 --set noPec=1)
  earlier=""
  if [[ -n $before && -f $before/$plug.plu ]]; then
    run_case "plugrun $plug (earlier)" "$before/$plug.plu" "$kind" "${args[@]}"
    earlier=$work/earlier.txt
    mv "$work/ours.txt" "$earlier"
  fi
  run_case "plugrun $plug" "$bin/Plug/$plug.plu" "$kind" "${args[@]}"
  if [[ -n $earlier ]]; then
    if cmp -s "$earlier" "$work/ours.txt"; then echo "                             items the same as the earlier plug-in's"
    else echo "                             items DIFFER from the earlier plug-in's"; fi
  fi
done
