#!/usr/bin/env bash
# scripts/new-plugin writes folders the tree's style accepts as they stand: the include order and
# the line joins clang-format wants depend on the plug-in's name, so names on both sides of the
# kit's header names and of different lengths are written, each checked by clang-format.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
if ! command -v clang-format >/dev/null; then
  echo "clang-format not found" >&2
  exit 77
fi
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/scripts" "$tree/plugins"
cp "$root/scripts/new-plugin" "$tree/scripts/"
cp "$root/.clang-format" "$tree/"
failures=0

# name | option
for args in "Ab" "ScratchPlug" "Zq" "AVeryLongProtocolNameForTheLineJoins" "Old --old"; do
  read -r name option <<<"$args"
  if ! "$tree/scripts/new-plugin" "$name" $option >/dev/null; then
    echo "FAIL $args: new-plugin failed" >&2
    failures=$((failures + 1))
    continue
  fi
  if ! find "$tree/plugins/$name" \( -name '*.cpp' -o -name '*.h' \) -print0 |
    xargs -0 clang-format --style=file --dry-run -Werror; then
    echo "FAIL $args: the written files are not formatted" >&2
    failures=$((failures + 1))
  fi
done
exit $((failures > 0))
