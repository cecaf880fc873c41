#!/usr/bin/env bash
# scripts/check-unity-names finds every file-local name two sources of one target share, and every
# source that compiles only after another of its target, and only those: it is run on the small
# project in unity-names/, whose CASE puts two sources that share a constant, a static function or
# a macro into one target, or a source that uses a header only the source before it includes, or
# keeps each target's names apart while two targets share one.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
# case | whether the check must pass | a word its message must hold
while read -r case outcome word; do
  output=$("$root/scripts/check-unity-names" --source "$root/scripts/tests/unity-names" "$work/$case" \
    -DCASE="$case" 2>&1)
  status=$?
  if { [ "$outcome" = pass ] && [ $status -ne 0 ]; } || { [ "$outcome" = fail ] && [ $status -ne 1 ]; } ||
    ! grep -q -- "$word" <<<"$output"; then
    failures=$((failures + 1))
    echo "FAIL $case: the check should $outcome (naming $word); status $status, output:" >&2
    echo "$output" >&2
  fi
done <<'CASES'
apart pass no file-local name is shared
SameConstant fail kLimit
SameFunction fail Twice
SameMacro fail LIMIT_TEXT
LeansOnLeft fail LeansOnLeft.cpp (of one) does not compile on its own
CASES
exit $((failures > 0))
