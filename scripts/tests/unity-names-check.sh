#!/usr/bin/env bash
# scripts/check-unity-names finds every file-local name two sources of one target share, and every
# source that uses what it does not include, and only those: it is run on the small project in
# unity-names/, whose CASE puts two sources that share a constant, a static function or a macro into
# one target, or a source that uses a header only the source before it includes, or keeps each
# target's names apart while two targets share one. With the build's parts given
# (--built-in-parts-of), a target of one part is compiled whole by the build, which finds its shared
# names; each of its sources is still compiled on its own, but the first of each of the build's
# parts, which has nothing before it there.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
# case | the build's parts | whether the check must pass | a word its message must hold
while read -r case parts outcome word; do
  output=$("$root/scripts/check-unity-names" --source "$root/scripts/tests/unity-names" \
    --built-in-parts-of "$parts" "$work/$case-$parts" -DCASE="$case" 2>&1)
  status=$?
  if { [ "$outcome" = pass ] && [ $status -ne 0 ]; } || { [ "$outcome" = fail ] && [ $status -ne 1 ]; } ||
    ! grep -q -- "$word" <<<"$output"; then
    failures=$((failures + 1))
    echo "FAIL $case (parts of $parts): the check should $outcome (naming $word); status $status, output:" >&2
    echo "$output" >&2
  fi
done <<'CASES'
apart 0 pass no file-local name is shared
SameConstant 0 fail kLimit
SameFunction 0 fail Twice
SameMacro 0 fail LIMIT_TEXT
LeansOnLeft 0 fail LeansOnLeft.cpp (of one) does not compile on its own
GtestLeansOnLeft 0 fail GtestLeansOnLeft.cpp (of one) does not compile on its own
SameConstant 8 pass the build compiles each target of at most 8 sources whole
LeansOnLeft 8 fail LeansOnLeft.cpp (of one) does not compile on its own
LeansOnLeft 2 fail LeansOnLeft.cpp (of one) does not compile on its own
LeansOnLeft 1 pass 0 of the 2 sources compile on their own
GtestLeansOnLeft 16 fail GtestLeansOnLeft.cpp (of one) does not compile on its own
GtestFirstLeansOnFramework 16 fail GtestFirstLeansOnFramework.cpp (of one) does not compile on its own
GtestFirstLeansOnFramework 0 fail GtestFirstLeansOnFramework.cpp
CASES
exit $((failures > 0))
