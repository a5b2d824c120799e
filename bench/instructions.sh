#!/usr/bin/env bash
# Counts the instructions of whole patch runs per input byte with callgrind, for one or more
# builds of rzpatch side by side (say the code before a change and after it), on every shape of
# bench/patch_vs_peers.sh. Counts do not vary with the machine's load as times do. The second
# figure leaves out glibc's memcpy and memmove, which callgrind counts byte by byte.
#
#   bench/instructions.sh RZPATCH [RZPATCH...]
#
# Environment: RZ_BENCH_MIB (size of each input, default 16), RZ_BENCH_SHAPES (default all),
# RZ_BENCH_DIR (scratch directory, default a new one under /dev/shm).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
(($# > 0)) || { echo "usage: $0 RZPATCH [RZPATCH...]" >&2; exit 2; }
command -v valgrind >/dev/null || { echo "valgrind is needed (apt-get install valgrind)" >&2; exit 2; }
command -v callgrind_annotate >/dev/null || { echo "callgrind_annotate is needed" >&2; exit 2; }
mib=${RZ_BENCH_MIB:-16}
all_shapes=(lines40 lines4k oneline lf40 cr40 runs denseline nearmiss edges longfirst longedges
  armednear)
read -r -a shapes <<<"${RZ_BENCH_SHAPES:-${all_shapes[*]}}"
binaries=()
for rz in "$@"; do
  [[ -x $rz ]] || { echo "not a program: $rz" >&2; exit 2; }
  binaries+=("$(cd "$(dirname "$rz")" && pwd)/$(basename "$rz")")
done
work=${RZ_BENCH_DIR:-$(mktemp -d /dev/shm/rzinstr.XXXXXX)}
trap 'rm -rf "$work"' EXIT

header="input     "
for ((b = 0; b < ${#binaries[@]}; b++)); do header+=" | build $((b + 1)): all, w/o memcpy"; done
echo "$header"
for shape in "${shapes[@]}"; do
  "$here/patch_vs_peers.sh" --make-input "$shape" $((mib * 1048576)) "$work/in.bas"
  bytes=$(stat -c %s "$work/in.bas")
  row=$(printf '%-10s' "$shape")
  for rz in "${binaries[@]}"; do
    rm -rf "$work/run" && mkdir "$work/run" && ln "$work/in.bas" "$work/run/VBBS.BAS"
    (cd "$work/run" && valgrind --tool=callgrind --callgrind-out-file="$work/cg.out" "$rz" \
      >/dev/null 2>"$work/cg.log")
    total=$(callgrind_annotate "$work/cg.out" | awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1 }')
    copies=$(callgrind_annotate "$work/cg.out" |
      awk '/__mem(cpy|move)/ { gsub(",", "", $1); sum += $1 } END { print sum + 0 }')
    row+=$(awk -v t="$total" -v c="$copies" -v n="$bytes" \
      'BEGIN { printf " | %14.2f %13.2f", t / n, (t - c) / n }')
  done
  echo "$row"
done
