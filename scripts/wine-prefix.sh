# Sourced by scripts/demo.sh and the screenshot scripts, on a display that is already
# set: one fresh Wine prefix for Lapscope and the player, so that they share the wineserver
# and with it the shared memory. The prefix goes when the script ends.
prefix=$(mktemp -d /tmp/lapscope-demo.XXXXXX)
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Made for this run: the helpers that drive Lapscope may write here
# (tests/common/win32/in_throwaway_prefix.h).
export LAPSCOPE_THROWAWAY_PREFIX="$prefix"
quiet_wine() { grep -v -e 'wine32 is missing' -e 'multiarch needs' -e 'dpkg --add-architecture' -e 'apt-get install wine32' >&2 || true; }
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$prefix"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

echo "preparing a fresh Wine prefix (about 10 s the first time)..."
wineboot -i >/dev/null 2>&1

# Stores a window placement for Lapscope, as it saves one at exit, so that its next start
# restores that normal rectangle: seed_window_placement LEFT TOP RIGHT BOTTOM for the main
# window, seed_chart_placement the same for the race chart's.
seed_placement() {  # VALUE LEFT TOP RIGHT BOTTOM
  local value=$1 hex
  shift
  hex=$(python3 -c 'import struct, sys; r = [int(v) for v in sys.argv[1:]]
print(struct.pack("<3I8i", 44, 0, 1, -1, -1, -1, -1, *r).hex())' "$@")
  wine reg add 'HKCU\Software\Quorvel\Lapscope' /v "$value" /t REG_BINARY /d "$hex" /f \
    >/dev/null 2> >(quiet_wine)
}
seed_window_placement() { seed_placement WindowPlacement "$@"; }
seed_chart_placement() { seed_placement ChartPlacement "$@"; }

# The X window that shows a window of Lapscope's by its caption, the main window's by default
# (client area and menu bar; with no window manager nobody draws a frame around it).
lapscope_xwindow() {  # [CAPTION]
  xwininfo -root -tree | awk -v shown="\"${1:-Lapscope}\": (\"lapscope.exe\"" 'index($0, shown) { print $1; exit }'
}

# Waits until FILE holds COUNT lines that contain TEXT, or SECONDS have passed (exit code 1).
wait_for_line() {  # FILE TEXT COUNT SECONDS
  local end=$((SECONDS + $4)) found
  while :; do
    found=$(grep -c -F -- "$2" "$1" 2>/dev/null || true)
    [ "${found:-0}" -lt "$3" ] || return 0
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.5
  done
}

# Starts Lapscope, then, once it waits for the game, the player with the given arguments, and
# waits until the player's output holds TEXT (at most 120 s; exit code 1). Sets $lapscope and
# $player.
drive_races() {  # TEXT PLAYER-ARGUMENTS...
  local text=$1
  shift
  wine build/windows/Lapscope.exe 2> >(quiet_wine) &
  lapscope=$!
  sleep 2  # Lapscope is up and waiting for the game before the races start
  local out="$prefix/player.out"
  wine build/windows/lapscope-player.exe "$@" >"$out" 2> >(quiet_wine) &
  player=$!
  if ! wait_for_line "$out" "$text" 1 120; then
    echo "screenshot: the player did not finish its races." >&2
    return 1
  fi
  sleep 1
}

# Photographs the window of Lapscope's with this caption into SHOT (a path from the project's
# folder or absolute).
photograph_window() {  # CAPTION SHOT
  local shot=$2 window
  case "$shot" in /*) ;; *) shot="$(pwd)/$shot" ;; esac
  mkdir -p "$(dirname "$shot")"
  window=$(lapscope_xwindow "$1")
  import -window "${window:-root}" "$shot"
  echo "screenshot: $shot"
}

# Photographs Lapscope's main window into SHOT, then ends Lapscope and the player.
photograph_lapscope() {  # SHOT
  photograph_window Lapscope "$1"
  kill "$player" "$lapscope" 2>/dev/null || true
}
