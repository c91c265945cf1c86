#!/usr/bin/env bash
# The README's picture of the race chart (docs/race-chart.png): Lapscope under Wine on a
# virtual display records the races of tools/scenarios/best-times.scn, then the chart of the
# third race is opened against the personal best, the second race, as View > Race Chart opens
# it for the selected row (the small helper scripts/open_race_chart.cpp, built by this script
# only, clicks the row and sends the menu's command), the mouse rests over its panes, and the
# chart's window is photographed.
#   CHART_SCREENSHOT  where the screenshot goes (default docs/race-chart.png)
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${LAPSCOPE_SHOT_INNER:-}" ]; then
  bash scripts/setup.sh
  bash scripts/build.sh
  x86_64-w64-mingw32-g++ -std=c++17 -O1 -municode -static -DUNICODE -D_UNICODE -Itests -Itests/e2e -Ires \
    scripts/open_race_chart.cpp tests/e2e/e2e_support.cpp -lcomctl32 -o build/windows/open_race_chart.exe
  export LAPSCOPE_SHOT_INNER=1
  exec xvfb-run -a -s "-screen 0 1280x1000x24 -nolisten tcp" bash "$0" "$@"
fi

source scripts/wine-prefix.sh
seed_window_placement 0 0 1280 300
seed_chart_placement 0 320 1000 960

drive_races "five races driven" --once --hold tools/scenarios/best-times.scn || exit 1
echo -n "screenshot: the chart's read-out: "
# The third row; the mouse a quarter across the panes, just past the first checkpoint, where
# race 3 still leads.
wine build/windows/open_race_chart.exe 2 25 2> >(quiet_wine)
sleep 1
photograph_window "Race Chart - Lapscope" "${CHART_SCREENSHOT:-docs/race-chart.png}"
kill "$player" "$lapscope" 2>/dev/null || true
