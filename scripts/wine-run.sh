#!/usr/bin/env bash
# Runs one Windows program under Wine in a fresh, throw-away prefix on its own virtual
# display, so that test runs never share registry, files or the foreground window.
# Usage: wine-run.sh PROGRAM.exe [ARGS...]   (exit code: the program's)
set -u
if [ -z "${LAPSCOPE_INNER:-}" ]; then
  export LAPSCOPE_INNER=1
  exec xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten tcp" "$0" "$@"
fi
prefix=$(mktemp -d /tmp/lapscope-wine.XXXXXX)
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() { wineserver -k >/dev/null 2>&1; rm -rf "$prefix"; }
trap cleanup EXIT
wineboot -i >/dev/null 2>&1
wine "$@" 2> >(grep -v -e 'wine32 is missing' -e 'multiarch needs' -e 'dpkg --add-architecture' -e 'apt-get install wine32' >&2)
rc=$?
exit $rc
