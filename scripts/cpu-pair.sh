#!/usr/bin/env bash
# Two programs measured side by side over the same seconds, each under Wine in a prefix of its
# own, with its own Xvfb, wineserver and race publisher (`cpu_bench.exe --race`), so that the
# host's load falls on both alike. Each figure is the process's CPU, its wineserver's and its X
# server's, from the Linux processes' schedstat, over intervals of 32 s (one race of the
# publisher's cycle), beginning with the third race (the second whole one, which has a
# reference to compare with). Prints each interval's two figures and their ratio, then the
# median ratio. With -i, idle: no publisher, the programs wait for the game over the same
# intervals.
#
# Usage: cpu-pair.sh [-i] [-n INTERVALS] A B      (6 intervals by default)
#   A, B: `reader` (cpu_bench's minimal reader), or the path of a Lapscope.exe followed by the
#         settings it starts with, as NAME=VALUE DWORDs separated by commas:
#         build/windows/Lapscope.exe   build/windows/Lapscope.exe,PaceBar=0,KeepRaceTraces=0
set -u
cd "$(dirname "$0")/.."
intervals=6
idle=0
if [ "${1:-}" = "-i" ]; then idle=1; shift; fi
if [ "${1:-}" = "-n" ]; then intervals=$2; shift 2; fi
if [ $# -ne 2 ]; then sed -n '2,15p' "$0" >&2; exit 2; fi
bench=$PWD/build/windows/cpu_bench.exe
[ -f "$bench" ] || { echo "cpu-pair: build first (scripts/build.sh)" >&2; exit 2; }
declare -A xpid prefix display spec
spec[A]=$1 spec[B]=$2

for side in A B; do
  prefix[$side]=$(mktemp -d /tmp/lapscope-pair.XXXXXX)
  Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"${prefix[$side]}.display" >/dev/null 2>&1 &
  xpid[$side]=$!
done
in_side() {  # SIDE COMMAND...
  local side=$1
  shift
  # The prefix is this run's to throw away: the race publisher runs only in such a one
  # (tests/common/win32/in_throwaway_prefix.h).
  DISPLAY=${display[$side]} WINEPREFIX=${prefix[$side]} LAPSCOPE_THROWAWAY_PREFIX=${prefix[$side]} WINEDEBUG=-all \
    WINEDLLOVERRIDES="mscoree,mshtml=" "$@"
}
cleanup() {
  for side in A B; do
    in_side $side wineserver -k >/dev/null 2>&1
    kill "${xpid[$side]}" 2>/dev/null
    rm -rf "${prefix[$side]}" "${prefix[$side]}.display"
  done
}
trap cleanup EXIT
trap 'exit 130' INT TERM
for side in A B; do
  for _ in $(seq 1 100); do [ -s "${prefix[$side]}.display" ] && break; sleep 0.1; done
  [ -s "${prefix[$side]}.display" ] || { echo "cpu-pair: Xvfb did not start" >&2; exit 1; }
  display[$side]=":$(tr -d '[:space:]' <"${prefix[$side]}.display")"
done

# The prefix, the program's settings and its window's place, as the CPU benchmark gives them.
prepare() {  # SIDE
  local side=$1 setting placement
  in_side $side wineboot -i >/dev/null 2>&1
  [ "${spec[$side]}" = reader ] && return
  IFS=, read -ra settings <<<"${spec[$side]}"
  for setting in "${settings[@]:1}"; do
    in_side $side wine reg add 'HKCU\Software\Quorvel\Lapscope' /v "${setting%%=*}" /t REG_DWORD /d "${setting#*=}" /f >/dev/null 2>&1
  done
  placement=$(python3 -c 'import struct; print(struct.pack("<3I8i", 44, 0, 1, -1, -1, -1, -1, 200, 125, 1400, 875).hex())')
  in_side $side wine reg add 'HKCU\Software\Quorvel\Lapscope' /v WindowPlacement /t REG_BINARY /d "$placement" /f >/dev/null 2>&1
}
prepare A & a=$!
prepare B & b=$!
wait $a $b
sleep 20  # the prefixes' services settle

seconds=$((70 + 32 * intervals + 10))
if [ $idle = 0 ]; then
  for side in A B; do in_side $side wine "$bench" --race $seconds >/dev/null 2>&1 & done
fi
sleep 2
declare -A name
for side in A B; do
  if [ "${spec[$side]}" = reader ]; then
    in_side $side wine "$bench" --reader >/dev/null 2>&1 &
    name[$side]=cpu_bench.exe
  else
    in_side $side wine "${spec[$side]%%,*}" >/dev/null 2>&1 &
    name[$side]=Lapscope.exe
  fi
done
sleep 68  # the first race and the start of the second whole one

# The program's process and its wineserver, told apart by their prefixes.
processes() {  # SIDE
  local side=$1 p found=""
  for p in $(pgrep -x "${name[$side]}") $(pgrep wineserver); do
    tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qx "WINEPREFIX=${prefix[$side]}" || continue
    # Not the race publisher, which is cpu_bench.exe too.
    tr '\0' '\n' <"/proc/$p/cmdline" 2>/dev/null | grep -qx -- --race && continue
    found="$found $p"
  done
  echo "$found ${xpid[$side]}"
}
busy_ns() {  # PID...
  local sum=0 p t
  for p in "$@"; do
    for t in /proc/$p/task/*/schedstat; do sum=$((sum + $(cut -d' ' -f1 "$t" 2>/dev/null || echo 0))); done
  done
  echo $sum
}
pa=$(processes A)
pb=$(processes B)
if [ "$(wc -w <<<"$pa")" -lt 3 ] || [ "$(wc -w <<<"$pb")" -lt 3 ]; then
  echo "cpu-pair: a program did not start (A: $pa; B: $pb)" >&2
  exit 1
fi
echo "A: ${spec[A]}"
echo "B: ${spec[B]}"
[ $idle = 1 ] && echo "idle: no game"
echo "% of a core (process, wineserver and X server), intervals of 32 s:"
a0=$(busy_ns $pa)
b0=$(busy_ns $pb)
ratios=()
for i in $(seq 1 "$intervals"); do
  sleep 32
  a1=$(busy_ns $pa)
  b1=$(busy_ns $pb)
  line=$(python3 -c "a = ($a1 - $a0) / 32e7; b = ($b1 - $b0) / 32e7; print(f'{a:.2f} {b:.2f} {b / a:.3f}')")
  read -r fa fb ratio <<<"$line"
  echo "  interval $i: A $fa   B $fb   B/A $ratio"
  ratios+=("$ratio")
  a0=$a1
  b0=$b1
done
python3 -c "import statistics, sys; print(f'median B/A: {statistics.median(map(float, sys.argv[1:])):.3f}')" "${ratios[@]}"
