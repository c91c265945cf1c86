#!/usr/bin/env bash
# The README's pictures of the best-time highlights (docs/best-times.png) and of the pace bar
# (docs/pace-bar.png): Lapscope under Wine on a virtual display records the races of
# tools/scenarios/best-times.scn, the last of them still under way, and the window is
# photographed; then Lapscope starts again in a window 640 pixels wide, remembers those races
# from the race store and is photographed while the same races are driven again.
#   BEST_SCREENSHOT      where the first screenshot goes (default docs/best-times.png)
#   PACE_BAR_SCREENSHOT  where the second goes (default docs/pace-bar.png)
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${LAPSCOPE_SHOT_INNER:-}" ]; then
  bash scripts/setup.sh
  bash scripts/build.sh
  export LAPSCOPE_SHOT_INNER=1
  exec xvfb-run -a -s "-screen 0 1800x800x24 -nolisten tcp" bash "$0" "$@"
fi

source scripts/wine-prefix.sh
# Wide enough for every column of the five races.
seed_window_placement 0 0 1800 300
drive_races "five races driven" --once --hold tools/scenarios/best-times.scn || exit 1
photograph_lapscope "${BEST_SCREENSHOT:-docs/best-times.png}"

# The narrowest window the pace bar is made to be read whole in.
seed_window_placement 0 0 640 300
drive_races "five races driven" --once --hold tools/scenarios/best-times.scn || exit 1
photograph_lapscope "${PACE_BAR_SCREENSHOT:-docs/pace-bar.png}"
