#!/usr/bin/env bash
# The README's picture of the pace bar (docs/pace-bar.png): Lapscope under Wine on a virtual
# display, in a window 640 pixels wide, records the races of tools/scenarios/best-times.scn,
# the last of them still under way and behind at its second checkpoint, and the window is
# photographed.
#   PACE_BAR_SCREENSHOT  where the screenshot goes (default docs/pace-bar.png)
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${LAPSCOPE_SHOT_INNER:-}" ]; then
  bash scripts/setup.sh
  bash scripts/build.sh
  export LAPSCOPE_SHOT_INNER=1
  exec xvfb-run -a -s "-screen 0 1024x600x24 -nolisten tcp" bash "$0" "$@"
fi

source scripts/wine-prefix.sh
# The narrowest window the pace bar is made to be read whole in.
seed_window_placement 0 0 640 300

drive_races "five races driven" --once --hold tools/scenarios/best-times.scn || exit 1
photograph_lapscope "${PACE_BAR_SCREENSHOT:-docs/pace-bar.png}"
