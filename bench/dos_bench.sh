#!/usr/bin/env bash
# RZPATCH.COM against DOS's own COPY of the same 1 MiB VBBS.BAS, in one DOSBox session: each
# run three times, alternating; the best of each and their ratio. The board has no trigger, so
# no insertion pause is counted. Two clocks: the emulated machine's timer chip, read by RZRUN.COM
# (DOSBox's COPY is part of the emulator and takes no emulated time at all), and the wall clock:
# the host sees each result file appear as RZRUN.COM writes it at the end of each run.
# Arguments: RZPATCH.COM, RZRUN.COM.
set -euo pipefail
com=$1 runner=$2
. "$(dirname "$0")/../tests/dos/dosbox_lib.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/rzpatch-dos-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/c"
cp "$com" "$work/c/RZPATCH.COM"
cp "$runner" "$work/c/RZRUN.COM"
perl -e 'my $n = 0; my $out = ""; while (length $out < 1048576) { $n += 10;
  $out .= "$n IF a\$ = \"X\" THEN PRINT \"board line $n\": GOSUB 900\r\n" }
  print substr($out, 0, 1048576)' >"$work/c/VBBS.BAS"

commands=('C:\RZRUN.COM 0 START.DAT Z:\COMMAND.COM /C REM')
for i in 1 2 3; do
  commands+=("C:\\RZRUN.COM 0 RZ$i.DAT C:\\RZPATCH.COM"
    "C:\\RZRUN.COM 0 COPY$i.DAT Z:\\COMMAND.COM /C COPY VBBS.BAS COPY.BAS")
done
dosbox_run "$work/c" "${commands[@]}" &
session=$!
order=(START RZ1 COPY1 RZ2 COPY2 RZ3 COPY3)
declare -A seen
for name in "${order[@]}"; do
  while [ ! -e "$work/c/$name.DAT" ] && kill -0 $session 2>/dev/null; do sleep 0.002; done
  seen[$name]=$(($(date +%s%N) / 1000))
done
wait $session

cmp -s <(head -c 1048576 "$work/c/COPY.BAS") "$work/c/VBBS.BAS" || { echo "COPY did not copy"; exit 1; }
[ "$(exit_code "$work/c/RZ1.DAT")" = 0 ] || { echo "RZPATCH.COM failed"; exit 1; }
best() {
  local least=
  for f in "$@"; do
    local t
    t=$(run_counts "$f")
    if [ -z "$least" ] || [ "$t" -lt "$least" ]; then least=$t; fi
  done
  echo "$least"
}
rz=$(best "$work"/c/RZ?.DAT)
copy=$(best "$work"/c/COPY?.DAT)
# Wall clock: from the end of the run before to the end of this one, in microseconds.
ended() { echo "${seen[$1]}"; }
wall_rz= wall_copy=
previous=$(ended START)
for i in 1 2 3; do
  t=$(($(ended RZ$i) - previous))
  if [ -z "$wall_rz" ] || [ "$t" -lt "$wall_rz" ]; then wall_rz=$t; fi
  previous=$(ended RZ$i)
  t=$(($(ended COPY$i) - previous))
  if [ -z "$wall_copy" ] || [ "$t" -lt "$wall_copy" ]; then wall_copy=$t; fi
  previous=$(ended COPY$i)
done
ratio() { echo "$(($1 / $2)).$(printf %02d $(($1 * 100 / $2 % 100)))"; }
echo "1 MiB VBBS.BAS in DOSBox (cycles=max), best of 3:"
echo "  emulated time: RZPATCH.COM $((rz * 1000 / 1193182)) ms, COPY $((copy * 1000 / 1193182)) ms"
echo "  wall clock:    RZPATCH.COM $((wall_rz / 1000)) ms, COPY $((wall_copy / 1000)) ms" \
  "(each with RZRUN.COM's start and the child's load)"
echo "  ratio RZPATCH.COM / COPY, wall clock: $(ratio "$wall_rz" "$wall_copy")"
