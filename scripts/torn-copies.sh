#!/usr/bin/env bash
# Torn copies: the real window and polling loop under Wine while a writer rewrites the
# telemetry block without end, each update torn on purpose before its counter changes; every
# block handed to ProcessSnapshot is checked against its counter, and a message is sent to
# the list view every 10 ms. At low priority; not part of the tests.
# Usage: torn-copies.sh [UPDATES [HOLD_US [TORN_US [PERIOD_MS]]]]   (default 100000 2000 2000 1)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
nice cmake --build build/windows -j2 --target torn_copy_bench
nice bash scripts/wine-run.sh build/windows/torn_copy_bench.exe "$@"
