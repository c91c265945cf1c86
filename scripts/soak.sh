#!/usr/bin/env bash
# The long run: RACES generated races (default 1000) through the real Lapscope.exe under Wine,
# driven by the telemetry player, at low priority. Prints the scenario's make-up, whether the
# final table is exactly the one the scenario implies, and the program's memory and object
# counts every PAUSE races (default 50) as a table, and the publications the program missed
# (a build of it that notes them). Not part of the tests (tests/e2e runs 30).
# Usage: soak.sh [RACES [PAUSE [SEED]]]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
nice cmake --build build/windows -j2 --target Lapscope Lapscope-watched lapscope-player long_run_bench
nice bash scripts/wine-run.sh build/windows/long_run_bench.exe "${1:-1000}" "${2:-50}" "${3:-1}"
