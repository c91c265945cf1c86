#!/usr/bin/env bash
# The demo: installs what is missing, builds, and runs Lapscope under Wine while the
# telemetry player publishes the bundled session (tools/scenarios/demo.scn), so that races
# appear in the table within seconds.
#
# With a working X display ($DISPLAY) Lapscope opens there and the demo runs until you
# close Lapscope. Without one it runs on a virtual display, takes a screenshot halfway
# through the session's second race on Harbour Sprint (about 70 s in) and stops:
#   DEMO_SCREENSHOT  where the screenshot goes (default docs/demo.png)
#   DEMO_SECONDS     take it this many seconds after the session started instead
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

if [ -z "${LAPSCOPE_DEMO_INNER:-}" ]; then
  bash scripts/setup.sh
  bash scripts/build.sh
  if [ ! -f build/windows/Lapscope.exe ]; then
    echo "demo: build/windows/Lapscope.exe was not built, so there is nothing to show yet." >&2
    echo "demo: (the telemetry player is there: build/windows/lapscope-player.exe)" >&2
    exit 1
  fi
  export LAPSCOPE_DEMO_INNER=1
  if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    echo "demo: showing Lapscope on display $DISPLAY; close its window to end the demo."
    exec bash "$0" "$@"
  fi
  echo "demo: no usable X display; running on a virtual one and taking a screenshot."
  export LAPSCOPE_DEMO_VIRTUAL=1
  exec xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" bash "$0" "$@"
fi

# Inside, on the display: a fresh Wine prefix for Lapscope and the player.
source scripts/wine-prefix.sh

if [ -n "${LAPSCOPE_DEMO_VIRTUAL:-}" ]; then
  # The window as a user would have left it: wide enough for every status part and gauge.
  seed_window_placement 0 0 1280 440
fi
wine build/windows/Lapscope.exe 2> >(quiet_wine) &
lapscope=$!
sleep 2  # Lapscope is up and waiting for the game before the session starts
player_out="$prefix/player.out"
wine build/windows/lapscope-player.exe tools/scenarios/demo.scn >"$player_out" 2> >(quiet_wine) &
player=$!
echo "demo: Lapscope and the player are running."

if [ -n "${LAPSCOPE_DEMO_VIRTUAL:-}" ]; then
  shot=${DEMO_SCREENSHOT:-docs/demo.png}
  case "$shot" in /*) ;; *) shot="$root/$shot" ;; esac
  mkdir -p "$(dirname "$shot")"
  if [ -n "${DEMO_SECONDS:-}" ]; then
    sleep "$DEMO_SECONDS"
    when="after $DEMO_SECONDS s"
  else
    # Halfway through the second race on Harbour Sprint: the first race's row is complete
    # with its summary, the second one is filling in and the gauges move.
    wait_for_line "$player_out" "Harbour Sprint: race started" 2 240 ||
      echo "demo: the player never reached the second Harbour Sprint race; taking the screenshot anyway." >&2
    sleep 2.5
    when="during the second race on Harbour Sprint"
  fi
  if ! kill -0 "$lapscope" 2>/dev/null; then
    echo "demo: Lapscope ended early; no screenshot." >&2
    exit 1
  fi
  window=$(lapscope_xwindow)
  import -window "${window:-root}" "$shot"
  echo "demo: screenshot $when: $shot"
else
  wait "$lapscope" || true
  echo "demo: Lapscope closed; stopping the player."
fi
kill "$player" 2>/dev/null || true
