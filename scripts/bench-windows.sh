#!/usr/bin/env bash
# Builds the Windows configuration and runs the Windows benchmarks under Wine, each in its
# own fresh prefix on a virtual display. They report figures; nothing here is a test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/windows -j2

echo "== CPU use of Lapscope.exe against a minimal windowed reader, idle and racing (cpu_bench)"
nice bash scripts/wine-run.sh build/windows/cpu_bench.exe "${CPU_BENCH_SECONDS:-20}" "${CPU_BENCH_ROUNDS:-3}"

echo "== recording one checkpoint into the real list view (record_bench)"
bash scripts/wine-run.sh build/windows/record_bench.exe

echo "== best-time highlighting on and off, 1000 rows x 60 columns (highlight_bench)"
nice bash scripts/wine-run.sh build/windows/highlight_bench.exe

echo "== export and sort of 100, 300 and 1000 rows x 60 columns on the real list view (table_ops_bench)"
bash scripts/wine-run.sh build/windows/table_ops_bench.exe

echo "== one race log append against one checkpoint's recording (race_log_bench)"
bash scripts/wine-run.sh build/windows/race_log_bench.exe

echo "== the race keeper's store of one race (10 and 100,000 stored) and the flush of 100 waiting races (race_keeper_bench)"
nice bash scripts/wine-run.sh build/windows/race_keeper_bench.exe

echo "== the race chart's redraw, a five-minute race against another, into its bitmap (chart_bench)"
bash scripts/wine-run.sh build/windows/chart_bench.exe
