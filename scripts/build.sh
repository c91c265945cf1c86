#!/usr/bin/env bash
# Configures and builds the three configurations: build/native (core, tests under ASan+UBSan,
# benchmarks), build/fuzz (the fuzz targets, with clang) and build/windows (Lapscope.exe, the
# player, the Windows tests).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build/native -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/native -j"$jobs"
CC=clang CXX=clang++ cmake -S . -B build/fuzz -DLAPSCOPE_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/fuzz -j"$jobs"
cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/windows -j"$jobs"
