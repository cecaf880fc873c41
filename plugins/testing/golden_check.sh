#!/usr/bin/env bash
# Runs one golden case of a plug-in through plugrun and compares its items with the stored ones.
#   golden_check.sh PLUGRUN PLUGIN.plu CASE            CASE.args and CASE.items beside each other
#   golden_check.sh PLUGRUN PLUGIN.plu CASE --update   writes CASE.items from this run
set -euo pipefail
plugrun=$1 plugin=$2 case=$3 mode=${4:-}
cd "$(dirname "$case")"
name=$(basename "$case")
mapfile -t args < <(grep -v '^#' "$name.args" | tr ' ' '\n' | grep -v '^$')
actual=$("$plugrun" "$plugin" "${args[@]}" --items)
if [[ "$mode" == "--update" ]]; then
  printf '%s\n' "$actual" > "$name.items"
  echo "$name.items written ($(($(wc -l < "$name.items") - 1)) items)"
  exit 0
fi
if diff <(printf '%s\n' "$actual") "$name.items" > /dev/null; then
  echo "golden $name: $(($(wc -l < "$name.items") - 1)) items as stored"
else
  echo "golden $name: the items differ from $name.items (< this run, > stored):"
  diff <(printf '%s\n' "$actual") "$name.items" | head -20
  exit 1
fi
