#!/usr/bin/env bash
# scripts/format --check against stand-ins for clang-format: it passes only when clang-format ran
# and found nothing to change, and says why when it fails.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
fake=$(mktemp -d)
trap 'rm -rf "$fake"' EXIT
failures=0

# case name | the stand-in's body | expected status | text expected in the output
check() {
  local name=$1 body=$2 expected=$3 text=$4
  printf '#!/bin/sh\n%s\n' "$body" >"$fake/clang-format"
  chmod +x "$fake/clang-format"
  local output status
  output=$(PATH="$fake:$PATH" "$root/scripts/format" --check 2>&1)
  status=$?
  if [ "$status" -ne "$expected" ] || ! grep -q -- "$text" <<<"$output"; then
    echo "FAIL $name: status $status (expected $expected), output:" >&2
    echo "$output" >&2
    failures=$((failures + 1))
  fi
}

check "clean tree" 'exit 0' 0 ''
check "a file that differs" 'echo "a.cpp:1:2: warning: code should be clang-formatted [-Wclang-format-violations]" >&2' \
  1 'a.cpp'
check "a style clang-format cannot read" 'echo "error: unknown key Indent" >&2; exit 1' 1 'unknown key Indent'
check "a file clang-format cannot read" 'echo "error: no such file or directory: gone.cpp" >&2; exit 1' 1 'gone.cpp'
check "no clang-format to run" 'exec /nonexistent/clang-format "$@"' 1 'nonexistent'
exit $((failures > 0))
