#!/usr/bin/env bash
# Builds a libFuzzer target (clang, ASan + UBSan) with the platform-free core and runs it at
# low priority for a number of seconds. Findings land in build/fuzz/.
# Usage: scripts/fuzz.sh [SECONDS] [TARGET]   (defaults: 300, process_snapshot)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-300}
target=${2:-process_snapshot}
out=build/fuzz
mkdir -p "$out/corpus-$target"
shopt -s nullglob
sources=(src/telemetry/*.cpp src/monitor/*.cpp src/table/*.cpp src/shell/*.cpp)
clang++ -std=c++17 -O1 -g -Wall -Wextra -Isrc \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer \
  "${sources[@]}" "fuzz/${target}_fuzz.cpp" -o "$out/${target}_fuzz"
cd "$out"
exec nice -n 19 "./${target}_fuzz" -max_total_time="$seconds" -max_len=8192 -print_final_stats=1 \
  -artifact_prefix="./${target}-" "corpus-$target"
