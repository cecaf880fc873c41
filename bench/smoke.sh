#!/usr/bin/env bash
# The test command's run of a benchmark program (vyn_bench, vyn_startup_bench): every case once on
# small data (VYN_BENCH_SMOKE=1, see BenchSizes.h), with a temporary folder of its own. It fails
# when the program aborts or exits non-zero, when a case ends with an error (other than a tool that
# is not installed), and when a case leaves a file or folder behind in the temporary folder (the
# settings folder of the whole program's cases too). The program's own temporary folder
# is one the run makes under TMPDIR (RunTempFolder.cpp), or else one under TMPDIR when no runtime
# folder is named: the session's is left out, so that every folder the run uses is in the one
# watched here.
#   bench/smoke.sh path/to/vyn_bench|vyn_startup_bench [benchmark options...]
set -uo pipefail
bench=$1
shift
name=$(basename "$bench")
tmp=$(mktemp -d)
out=$(mktemp)
trap 'rm -rf "$tmp" "$out"' EXIT
env -u XDG_RUNTIME_DIR TMPDIR="$tmp" VYN_BENCH_SMOKE=1 QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$bench" --benchmark_min_time=0 "$@" \
  >"$out" 2>&1
status=$?
cat "$out"
failures=0
if [ $status -ne 0 ]; then
  echo "FAIL: $name ended with status $status after the cases above" >&2
  failures=1
fi
if grep -q "Failed to match any benchmarks" "$out"; then
  echo "FAIL: no case of $name matches the options given: $*" >&2
  failures=1
fi
if grep "ERROR OCCURRED" "$out" | grep -v "is not installed" >&2; then
  echo "FAIL: the cases above ended with an error" >&2
  failures=1
fi
if [ -n "$(ls -A "$tmp")" ]; then
  echo "FAIL: the cases left these behind in the temporary folder:" >&2
  ls -A "$tmp" >&2
  failures=1
fi
[ $failures -eq 0 ] && echo "$name ran every case once on small data and left nothing behind"
exit $failures
