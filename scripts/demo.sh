#!/usr/bin/env bash
# The demo: installs what is missing, builds, and runs Lapscope under Wine while the
# telemetry player publishes the bundled session (tools/scenarios/demo.scn), so that races
# appear in the table within seconds.
#
# With a working X display ($DISPLAY) Lapscope opens there and the demo runs until you
# close Lapscope. Without one it runs on a virtual display, takes a screenshot after
# DEMO_SECONDS seconds (default 30) and stops:
#   DEMO_SCREENSHOT  where the screenshot goes (default docs/demo.png)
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

# Inside: one fresh Wine prefix for Lapscope and the player, so that they share the
# wineserver and with it the shared memory.
prefix=$(mktemp -d /tmp/lapscope-demo.XXXXXX)
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
quiet_wine() { grep -v -e 'wine32 is missing' -e 'multiarch needs' -e 'dpkg --add-architecture' -e 'apt-get install wine32' >&2 || true; }
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$prefix"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

echo "demo: preparing a fresh Wine prefix (about 10 s the first time)..."
wineboot -i >/dev/null 2>&1

wine build/windows/Lapscope.exe 2> >(quiet_wine) &
lapscope=$!
sleep 2  # Lapscope is up and waiting for the game before the session starts
wine build/windows/lapscope-player.exe tools/scenarios/demo.scn 2> >(quiet_wine) &
player=$!
echo "demo: Lapscope and the player are running."

if [ -n "${LAPSCOPE_DEMO_VIRTUAL:-}" ]; then
  seconds=${DEMO_SECONDS:-30}
  shot=${DEMO_SCREENSHOT:-docs/demo.png}
  case "$shot" in /*) ;; *) shot="$root/$shot" ;; esac
  mkdir -p "$(dirname "$shot")"
  sleep "$seconds"
  if ! kill -0 "$lapscope" 2>/dev/null; then
    echo "demo: Lapscope ended early; no screenshot." >&2
    exit 1
  fi
  import -window root "$shot"
  echo "demo: screenshot after $seconds s: $shot"
else
  wait "$lapscope" || true
  echo "demo: Lapscope closed; stopping the player."
fi
kill "$player" 2>/dev/null || true
