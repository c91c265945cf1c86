#!/usr/bin/env bash
# The test command: installs what is missing, builds native, fuzz and Windows, runs every
# test layer (core natively under ASan+UBSan, a short run of each fuzz target on its corpus,
# core under Wine, Windows layer under Wine, end to end under Wine) and ends with one summary
# line.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh || exit 1
bash scripts/build.sh || { echo "build failed"; exit 1; }

passed=0; failed=0; status=0
run_ctest() {  # $1 build dir
  local log; log=$(mktemp)
  # A layer whose tests are no longer configured fails instead of passing with none.
  ctest --test-dir "$1" --output-on-failure --no-tests=error -j2 2>&1 | tee "$log"
  local rc=${PIPESTATUS[0]}
  local line; line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -1)
  if [ -n "$line" ]; then
    local total fails
    fails=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$line")
    total=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/' <<<"$line")
    passed=$((passed + total - fails)); failed=$((failed + fails))
  else
    echo "no tests ran in $1"
    failed=$((failed + 1))
  fi
  [ "$rc" -eq 0 ] || status=1
  rm -f "$log"
}
echo "== native: core tests under ASan and UBSan"
run_ctest build/native
echo "== fuzz: each fuzz target briefly on its seed corpus (clang, libFuzzer, ASan and UBSan)"
run_ctest build/fuzz
echo "== windows: core, Windows layer and end-to-end tests under Wine"
run_ctest build/windows
echo
echo "tests: $passed passed, $failed failed"
exit $status
