#!/usr/bin/env bash
# The README's picture of the pace overlay (docs/pace-overlay.png): Lapscope starts with
# View > Pace Overlay checked, every element switched on and the overlay placed over the
# road of a stand-in for the game that fills the virtual display (scripts/stand_in_game.cpp,
# built here only); Lapscope's own window lies beside the game's, outside the picture. The races of
# tools/scenarios/best-times.scn are driven (the last one still under way) and the screen is
# photographed with the overlay over the game. Without a compositing window manager the X server draws the overlay
# without its opacity: the picture shows it opaque.
#   OVERLAY_SCREENSHOT  where the screenshot goes (default docs/pace-overlay.png)
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${LAPSCOPE_SHOT_INNER:-}" ]; then
  bash scripts/setup.sh
  bash scripts/build.sh
  x86_64-w64-mingw32-g++ -std=c++17 -O1 -municode -mwindows -static scripts/stand_in_game.cpp \
    -o build/windows/stand_in_game.exe
  export LAPSCOPE_SHOT_INNER=1
  exec xvfb-run -a -s "-screen 0 1700x640x24 -nolisten tcp" bash "$0" "$@"
fi

source scripts/wine-prefix.sh
seed_window_placement 1050 0 1700 400
seed_placement "OverlayPlacement 0,0,1700,640" 332 330 692 520
for setting in PaceOverlay=1 OverlayElements=31; do
  wine reg add 'HKCU\Software\Quorvel\Lapscope' /v "${setting%%=*}" /t REG_DWORD /d "${setting#*=}" /f \
    >/dev/null 2> >(quiet_wine)
done
wine build/windows/stand_in_game.exe 0 0 1024 640 2> >(quiet_wine) &
game=$!
sleep 2
wine build/windows/Lapscope.exe 2> >(quiet_wine) &
lapscope=$!
sleep 3
out="$prefix/player.out"
wine build/windows/lapscope-player.exe --once --hold tools/scenarios/best-times.scn >"$out" 2> >(quiet_wine) &
player=$!
wait_for_line "$out" "five races driven" 1 120 || { echo "screenshot: the player did not finish its races." >&2; exit 1; }
sleep 2
shot="${OVERLAY_SCREENSHOT:-docs/pace-overlay.png}"
case "$shot" in /*) ;; *) shot="$(pwd)/$shot" ;; esac
mkdir -p "$(dirname "$shot")"
import -window root -crop 1024x640+0+0 +repage "$shot"
echo "screenshot: $shot"
kill "$player" "$lapscope" "$game" 2>/dev/null || true
