#!/usr/bin/env bash
# The README's picture of a sorted table (docs/sorted.png): Lapscope under Wine on a virtual
# display records six races of tools/scenarios/sorting.scn, then a mouse click on the
# "Race Time" header sorts them, and the window is photographed.
#   SORTED_SCREENSHOT  where the screenshot goes (default docs/sorted.png)
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${LAPSCOPE_SHOT_INNER:-}" ]; then
  bash scripts/setup.sh
  bash scripts/build.sh
  # The clicking helper is a screenshot tool, not part of Lapscope: it is built here only.
  x86_64-w64-mingw32-g++ -std=c++17 -O1 -municode -static -DUNICODE -D_UNICODE -Itests -Itests/e2e \
    scripts/click_header.cpp tests/e2e/e2e_support.cpp -lcomctl32 -o build/windows/click_header.exe
  export LAPSCOPE_SHOT_INNER=1
  exec xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" bash "$0" "$@"
fi

source scripts/wine-prefix.sh
seed_window_placement 0 0 1280 300

drive_races "all six races driven" --once --hold --speed 2 tools/scenarios/sorting.scn || exit 1
echo -n "screenshot: race numbers after the click: "
wine build/windows/click_header.exe "Race Time" 1 2> >(quiet_wine)
sleep 1
photograph_lapscope "${SORTED_SCREENSHOT:-docs/sorted.png}"
