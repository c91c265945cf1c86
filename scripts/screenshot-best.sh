#!/usr/bin/env bash
# The README's picture of the best-time highlights (docs/best-times.png): Lapscope under Wine
# on a virtual display records the races of tools/scenarios/best-times.scn, the last of them
# still under way, and the window is photographed.
#   BEST_SCREENSHOT  where the screenshot goes (default docs/best-times.png)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

if [ -z "${LAPSCOPE_SHOT_INNER:-}" ]; then
  bash scripts/setup.sh
  bash scripts/build.sh
  export LAPSCOPE_SHOT_INNER=1
  exec xvfb-run -a -s "-screen 0 1800x800x24 -nolisten tcp" bash "$0" "$@"
fi

source scripts/wine-prefix.sh
# Wide enough for the pace part, which follows the fifteen read-outs.
seed_window_placement 0 0 1800 300

wine build/windows/Lapscope.exe 2> >(quiet_wine) &
lapscope=$!
sleep 2  # Lapscope is up and waiting for the game before the races start
player_out="$prefix/player.out"
wine build/windows/lapscope-player.exe --once --hold tools/scenarios/best-times.scn \
  >"$player_out" 2> >(quiet_wine) &
player=$!
if ! wait_for_line "$player_out" "five races driven" 1 120; then
  echo "screenshot: the player did not finish its races." >&2
  exit 1
fi
sleep 1

shot=${BEST_SCREENSHOT:-docs/best-times.png}
case "$shot" in /*) ;; *) shot="$root/$shot" ;; esac
mkdir -p "$(dirname "$shot")"
window=$(lapscope_xwindow)
import -window "${window:-root}" "$shot"
echo "screenshot: $shot"
kill "$player" "$lapscope" 2>/dev/null || true
