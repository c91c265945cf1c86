#!/usr/bin/env bash
# Lists the pairs of source files (a name's .h and .cpp taken as one) that include each other,
# one "a <-> b" line each; prints nothing and ends with 0 when there are none, else ends with 1.
# Usage: scripts/include-pairs.sh
set -euo pipefail
cd "$(dirname "$0")/.."
declare -A includes
for file in $(git ls-files 'src/*.h' 'src/*.cpp'); do
  stem=${file%.*}
  for included in $(grep -hoE '^#include "[^"]+"' "$file" | sed -E 's/#include "(.*)"/\1/'); do
    target=src/${included%.*}
    [ "$target" = "$stem" ] || includes["$stem|$target"]=1
  done
done
pairs=$(for pair in "${!includes[@]}"; do
  a=${pair%|*}
  b=${pair#*|}
  if [[ "$a" < "$b" ]] && [ -n "${includes[$b|$a]:-}" ]; then echo "$a <-> $b"; fi
done | sort)
[ -z "$pairs" ] || { echo "$pairs"; exit 1; }
