#!/usr/bin/env bash
# Builds the Windows benchmarks and runs each under Wine, printing its figures.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f build/windows/CMakeCache.txt ] || cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/windows -j2 --target record_bench
echo "== race recording on the real list view"
bash scripts/wine-run.sh build/windows/record_bench.exe
