#!/usr/bin/env bash
# Runs one Windows program under Wine in a fresh, throw-away prefix on its own virtual
# display, so that test runs never share registry, files or the foreground window.
# Usage: wine-run.sh PROGRAM.exe [ARGS...]   (exit code: the program's)
#
# The display is chosen by Xvfb itself (-displayfd): it binds the first free number and
# only then reports it, so two runs started at the same moment never pick the same one
# (choosing a number first and starting the server after, as xvfb-run -a does, can).
set -u
screen="${LAPSCOPE_SCREEN:-1600x1000x24}"
prefix=$(mktemp -d /tmp/lapscope-wine.XXXXXX)
displayfile="$prefix.display"
xpid=""
cleanup() {
  WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1
  [ -n "$xpid" ] && kill "$xpid" 2>/dev/null && wait "$xpid" 2>/dev/null
  rm -rf "$prefix" "$displayfile"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$displayfile" >/dev/null 2>&1 &
xpid=$!
for _ in $(seq 1 100); do
  [ -s "$displayfile" ] && break
  kill -0 "$xpid" 2>/dev/null || break
  sleep 0.1
done
if [ ! -s "$displayfile" ]; then
  echo "wine-run: Xvfb did not start" >&2
  exit 1
fi
export DISPLAY=":$(tr -d '[:space:]' <"$displayfile")"
export LAPSCOPE_XVFB_PID="$xpid"
# The tests and the benchmarks that write Lapscope's settings or folders, start it or publish
# the game's telemetry refuse to run in any prefix but this one (tests/common/win32/in_throwaway_prefix.h).
export LAPSCOPE_THROWAWAY_PREFIX="$prefix"

export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wineboot -i >/dev/null 2>&1
wine "$@" 2> >(grep -v -e 'wine32 is missing' -e 'multiarch needs' -e 'dpkg --add-architecture' -e 'apt-get install wine32' >&2)
exit $?
