#!/usr/bin/env bash
# The crash run: the real Lapscope.exe killed (TerminateProcess) KILLS times (default 50) under
# Wine while the telemetry player ends races at a high rate; after every kill the race store is
# checked (it opens, passes PRAGMA integrity_check, holds every race that ended more than a
# second before the kill, once), and after the start that follows, the race log's files (whole
# lines only, every stored race's line once). At low priority, in a throw-away Wine prefix
# whose Lapscope folder is the only one it writes; not part of the tests.
# With --locked the store is held by another connection (a write transaction) for the whole
# run: every race waits in the journals beside it, and is checked there after every kill and in
# the store once it is let go and Lapscope starts again.
# Usage: crash.sh [--locked] [KILLS [SEED]]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
nice cmake --build build/windows -j2 --target Lapscope Lapscope-watched lapscope-player crash_bench
locked=()
if [ "${1:-}" = "--locked" ]; then
  locked=(--locked)
  shift
fi
nice bash scripts/wine-run.sh build/windows/crash_bench.exe "${locked[@]}" "${1:-50}" "${2:-1}"
