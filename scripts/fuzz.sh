#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ (clang, ASan + UBSan, in build/fuzz) and runs one or
# all of them at low priority for a number of seconds each, one after the other. Each run
# starts from the committed seeds (fuzz/corpus/NAME; for scenario, tools/scenarios) and keeps what it finds in
# build/fuzz/corpus/NAME; a fault is saved as build/fuzz/NAME-crash-... and ends the script
# with a failure. The last lines of each run (exec count, corpus) are kept in
# build/fuzz/NAME.log.
# Usage: scripts/fuzz.sh [NAME|all] [SECONDS]   (defaults: all, 600)
#   NAME is one of: capture export label log_tail process_snapshot scenario settings store_rows trace
set -euo pipefail
cd "$(dirname "$0")/.."
which=${1:-all}
seconds=${2:-600}
out=build/fuzz

CC=clang CXX=clang++ cmake -S . -B "$out" -DLAPSCOPE_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$out" -j2 >/dev/null

if [ "$which" = all ]; then
  names=()
  for source in fuzz/*_fuzz.cpp; do
    name=$(basename "$source" _fuzz.cpp)
    names+=("$name")
  done
else
  names=("$which")
fi

# The committed seeds of a target; the scenario reader starts from the player's scenarios.
seeds_of() {
  if [ "$1" = scenario ]; then echo tools/scenarios; else echo "fuzz/corpus/$1"; fi
}

status=0
for name in "${names[@]}"; do
  [ -x "$out/fuzz/${name}_fuzz" ] || { echo "fuzz: no target $name"; exit 2; }
  mkdir -p "$out/corpus/$name"
  echo "== $name: $seconds s"
  if nice -n 19 "$out/fuzz/${name}_fuzz" -max_total_time="$seconds" -max_len=8192 -print_final_stats=1 \
       -artifact_prefix="$out/$name-" "$out/corpus/$name" "$(seeds_of "$name")" >"$out/$name.log" 2>&1; then
    grep -E '^(stat::number_of_executed_units|stat::average_exec_per_sec|stat::new_units_added|stat::peak_rss_mb)|^Done ' \
      "$out/$name.log" || true
  else
    status=1
    echo "fuzz: $name found a fault:"
    tail -40 "$out/$name.log"
  fi
done
exit $status
