#!/usr/bin/env bash
# RZPATCH.COM's speed where sysops run it: DOSBox at its default pace for real-mode programs
# (cycles=fixed 3000, a 386SX) and at a 386DX-33's (cycles=fixed 7800), on a 300 KB and a
# 1 MiB VBBS.BAS without a trigger (so no insertion pause counts). Beside it our own 32 KiB
# block copy through int 21h (BLKCOPY.COM), which is what reading and writing the board costs
# any DOS program; DOS's own COPY runs inside the emulator and costs no emulated time.
# Each program runs RZ_BENCH_RUNS times (default 5), taking turns, in one DOSBox session per
# pace; the median by the timer chip, read by RZRUN.COM, in seconds and in emulated cycles per
# input byte (DOSBox runs "cycles" instructions per emulated millisecond).
# Arguments: RZPATCH.COM RZRUN.COM BLKCOPY.COM; RZ_BENCH_BEFORE=OLD.COM adds another build of
# RZPATCH.COM to the same sessions, for before and after.
set -euo pipefail
com=$1 runner=$2 copier=$3
. "$(dirname "$0")/../tests/dos/dosbox_lib.sh"
runs=${RZ_BENCH_RUNS:-5}

work=$(mktemp -d "${TMPDIR:-/tmp}/rzpatch-dos-bench.XXXXXX")
[ -n "${RZ_BENCH_KEEP:-}" ] || trap 'rm -rf "$work"' EXIT

programs=(RZNEW BLKCOPY)
labels=("RZPATCH.COM" "block copy")
if [ -n "${RZ_BENCH_BEFORE:-}" ]; then
  programs=(RZOLD "${programs[@]}")
  labels=("RZPATCH.COM before" "RZPATCH.COM after" "block copy")
fi

# A board of whole BASIC-like CR LF lines without a trigger, BYTES bytes or a line more.
make_board() {
  perl -e 'my ($size) = @ARGV; my $n = 0; my $out = "";
    while (length $out < $size) { $n += 10;
      $out .= "$n IF a\$ = \"X\" THEN PRINT \"board line $n\": GOSUB 900\r\n" }
    print $out' "$1"
}

# One DOSBox session at a pace: every board, every program, runs times each.
measure() {
  local pace=$1 cpu=$2 drive=$work/$1/c
  mkdir -p "$drive"
  cp "$com" "$drive/RZNEW.COM"
  [ -z "${RZ_BENCH_BEFORE:-}" ] || cp "$RZ_BENCH_BEFORE" "$drive/RZOLD.COM"
  cp "$runner" "$drive/RZRUN.COM"
  cp "$copier" "$drive/BLKCOPY.COM"
  local commands=() board
  for board in 300000 1048576; do
    mkdir -p "$drive/B$board"
    make_board $board >"$drive/B$board/VBBS.BAS"
    commands+=("CD \\B$board")
    for run in $(seq "$runs"); do
      for program in "${programs[@]}"; do
        commands+=("C:\\RZRUN.COM 0 ${program:0:5}$run.DAT C:\\$program.COM")
      done
    done
    commands+=("CD \\")
  done
  DOSBOX_CPU=$cpu DOSBOX_TIMEOUT=3000 dosbox_run "$drive" "${commands[@]}"
}

median_counts() {
  local counts=() f
  for f in "$@"; do
    [ "$(exit_code "$f")" = 0 ] || { echo "a run failed: $f" >&2; exit 1; }
    counts+=("$(run_counts "$f")")
  done
  printf '%s\n' "${counts[@]}" | sort -n | sed -n "$((($# + 1) / 2))p"
}

report() {
  local pace=$1 cycles=$2 board
  for board in 300000 1048576; do
    local dir=$work/$pace/c/B$board i
    cmp -s "$dir/COPY.BAS" "$dir/VBBS.BAS" || { echo "the block copy did not copy" >&2; exit 1; }
    cmp -s "$dir/VBBS.QV" "$dir/VBBS.BAS" || { echo "VBBS.QV is not VBBS.BAS" >&2; exit 1; }
    for i in "${!programs[@]}"; do
      local program=${programs[$i]} counts
      counts=$(median_counts "$dir/${program:0:5}"*.DAT)
      # counts / 1193182 seconds, cycles * 1000 instructions a second.
      perl -e 'my ($label, $bytes, $counts, $cycles) = @ARGV; my $s = $counts / 1193182;
        printf "  %8d bytes  %-20s %6.2f s %6.1f cycles/byte\n", $bytes, $label, $s,
          $s * $cycles * 1000 / $bytes' "${labels[$i]}" "$(stat -c %s "$dir/VBBS.BAS")" \
        "$counts" "$cycles"
    done
  done
}

measure 3000 "core=normal cputype=386_slow cycles=fixed_3000" &
measure 7800 "core=normal cputype=386 cycles=fixed_7800" &
wait
echo "DOSBox, median of $runs runs by the timer chip:"
echo "cycles=fixed 3000, cputype=386_slow:"
report 3000 3000
echo "cycles=fixed 7800, cputype=386:"
report 7800 7800
