#!/usr/bin/env bash
# The batched walks of the change walk benchmark against the plain merge of the same toggles, in
# one run: several rounds, each running every case several times in turn, the best and the median
# time of each case over all rounds, the walk's speed as a share of the plain merge's (best against
# best, median against median), and each case's instructions per change counted by callgrind in
# the case's own function (times on a shared machine scatter and the plain merge's moves with code
# layout; the instruction counts do not).
#   bench/compare_walk.sh [build folder (build-bench)] [rounds (3)] [repetitions a round (5)]
# The build folder holds a Release build with the benchmarks (the target vyn_bench suffices).
# Needs valgrind for the instruction counts (skipped without it).
set -euo pipefail
# shellcheck source=bench/lib.sh
. "$(dirname "$0")/lib.sh"
rounds=${2:-3}
repetitions=${3:-5}
# walk case : its reference
pairs=("BatchesRunStoreSingleGroup/1000000:PlainMergeSingleGroup/1000000"
  "BatchesSingleGroup/1000000:PlainMergeSingleGroup/1000000"
  "BatchesRunStores/1000000:PlainMerge/1000000")
filter=$(printf '%s\n' "${pairs[@]}" | tr ':' '\n' | sort -u | sed 's/^/BM_/; s/$/$/' | paste -sd '|')

echo "load before: $(uptime)"
for ((round = 1; round <= rounds; ++round)); do
  "$bin/vyn_bench" --benchmark_filter="$filter" --benchmark_repetitions="$repetitions" \
    --benchmark_out="$work/round$round.json" --benchmark_out_format=json > /dev/null 2>&1
done
echo "load after:  $(uptime)"

# Instructions per change of one case: callgrind counts inside the function that makes one pass
# (one iteration of the case), divided by the changes of that pass (the rates count per processor
# second).
instructions() {  # case function
  valgrind --tool=callgrind --callgrind-out-file="$work/cg.out" --collect-atstart=no --toggle-collect="$2" \
    "$bin/vyn_bench" --benchmark_filter="^BM_$1\$" --benchmark_min_time=0 \
    --benchmark_out="$work/cg.json" --benchmark_out_format=json > /dev/null 2>&1
  python3 - "$work/cg.out" "$work/cg.json" <<'PY'
import json, sys
total = 0
for line in open(sys.argv[1]):
    if line.startswith("summary:") or line.startswith("totals:"):
        total = int(line.split()[1])
run = json.load(open(sys.argv[2]))["benchmarks"][0]
changes = run.get("toggles/s", run["changes/s"]) * run["cpu_time"] * {"ms": 1e-3, "us": 1e-6, "ns": 1e-9, "s": 1}[run["time_unit"]]
print(f"{total / (changes / run['iterations']) / run['iterations']:.1f}" if changes else "?")
PY
}

python3 - "$work" "${pairs[@]}" <<'PY' > "$work/table"
import glob, json, statistics, sys
times = {}
for name in sorted(glob.glob(sys.argv[1] + "/round*.json")):
    for run in json.load(open(name))["benchmarks"]:
        if run.get("run_type") == "iteration":
            times.setdefault(run["run_name"].removeprefix("BM_"), []).append(run["real_time"])
for pair in sys.argv[2:]:
    walk, reference = pair.split(":")
    w, r = times[walk], times[reference]
    print(f"{walk} {min(w):.3f} {statistics.median(w):.3f} {reference} {min(r):.3f} {statistics.median(r):.3f} "
          f"{100 * min(r) / min(w):.0f} {100 * statistics.median(r) / statistics.median(w):.0f} {len(w)}")
PY
echo "best / median ms of each, and the walk's speed in % of the reference's (best against best, median against median):"
while read -r walk wb wm reference rb rm best median n; do
  printf '  %-30s %7s / %7s   %-24s %7s / %7s   %4s %%, %4s %%  (%s runs each)\n' "${walk%/*}" "$wb" "$wm" \
    "${reference%/*}" "$rb" "$rm" "$best" "$median" "$n"
done < "$work/table"
echo "(all at 1 M samples; the four groups' walk and merge go through the same toggles, the walk counting a"
echo " position once however many groups change there)"

if command -v valgrind > /dev/null; then
  echo "instructions per change (callgrind, one pass; the four groups' per toggle):"
  for pair in "${pairs[@]}"; do
    walk=${pair%%:*}; reference=${pair#*:}
    printf '  %-30s %6s   %-24s %6s\n' "${walk%/*}" "$(instructions "$walk" '*WalkOnceInBatches*')" \
      "${reference%/*}" "$(instructions "$reference" '*MergeOnce*')"
  done
fi
