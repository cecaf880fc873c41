#!/usr/bin/env bash
# Lines of glue against lines of decoding in each plug-in folder, at a revision of the tree.
#   scripts/plugin-lines.sh [REVISION]     (default: the working tree)
# Each folder under plugins/ but the shared ones (framework, framework-old, shared, testing,
# xmlproto) is one plug-in. Left out: tests/, CMakeLists.txt, and the signal generators with the
# signal headers they draw from (*Generator.*, *Synth.h, *Signal.h, *Signals.h). Of the rest:
#   decoding  the decoders and bit walks: *Decoder.*, *Analyzer.*, *Transaction.*, CanBits.*,
#             Mcs51.* (the instruction decoder), *Documents.* (the packet descriptions the
#             described-protocol engine decodes with);
#   glue      everything else: plug-in class, settings, forms and dialogs, trigger pages,
#             drawing (*Painter.*), entries, document sections, export files (Listing.*).
# Lines are all lines of a file, as wc -l counts them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
revision=${1:-}

list_files() {
  if [ -n "$revision" ]; then
    git ls-tree -r --name-only "$revision" plugins/
  else
    git ls-files --cached --others --exclude-standard plugins/
  fi
}

count_lines() {
  if [ -n "$revision" ]; then git show "$revision:$1" | wc -l; else wc -l <"$1"; fi
}

kind_of() {
  local name=${1##*/}
  case "$1" in
    plugins/framework/* | plugins/framework-old/* | plugins/shared/* | plugins/testing/* | plugins/xmlproto/*)
      echo none
      return
      ;;
    plugins/*/tests/* | plugins/*/CMakeLists.txt) echo none && return ;;
    plugins/*/*/*) echo none && return ;;
  esac
  case "$name" in
    *.cpp | *.h) ;;
    *) echo none && return ;;
  esac
  case "$name" in
    *Generator.* | *Synth.h | *Signal.h | *Signals.h) echo none ;;
    *Decoder.* | *Analyzer.* | *Transaction.* | CanBits.* | Mcs51.* | *Documents.*) echo decoding ;;
    *) echo glue ;;
  esac
}

declare -A glue decoding
while IFS= read -r file; do
  kind=$(kind_of "$file")
  [ "$kind" = none ] && continue
  folder=${file#plugins/}
  folder=${folder%%/*}
  lines=$(count_lines "$file")
  if [ "$kind" = glue ]; then
    glue[$folder]=$((${glue[$folder]:-0} + lines))
  else
    decoding[$folder]=$((${decoding[$folder]:-0} + lines))
  fi
done < <(list_files)

total_glue=0 total_decoding=0 folders=0
printf '%-12s %7s %9s\n' folder glue decoding
for folder in $(printf '%s\n' "${!glue[@]}" "${!decoding[@]}" | sort -u); do
  g=${glue[$folder]:-0} d=${decoding[$folder]:-0}
  printf '%-12s %7d %9d\n' "$folder" "$g" "$d"
  total_glue=$((total_glue + g)) total_decoding=$((total_decoding + d)) folders=$((folders + 1))
done
printf '%-12s %7d %9d   (%d plug-in folders, glue %d%%)\n' total "$total_glue" "$total_decoding" "$folders" \
  $((100 * total_glue / (total_glue + total_decoding)))
