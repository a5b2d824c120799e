#!/usr/bin/env bash
# Memory and start-up of rzpatch (non-terminal: stdout not a terminal):
#  1. peak RSS of rzpatch, cat and sed on every input of patch_vs_peers.sh, one at a time;
#  2. heap allocations under valgrind for a 10-line and a 1,000,000-line input;
#  3. start-up to first output and whole run on a small input, no trigger.
#
#   bench/memory.sh [RZPATCH]
#
# Environment: RZPATCH, RZ_BENCH_MIB, RZ_BENCH_DIR, RZ_BENCH_KEEP as for patch_vs_peers.sh;
# RZ_STARTUP_RUNS (runs for part 3, default 300).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
mib=${RZ_BENCH_MIB:-256}
gen=$here/patch_vs_peers.sh

rz=${1:-${RZPATCH:-$root/build/release/patcher/rzpatch}}
[[ -x $rz ]] || { echo "rzpatch not found at $rz (build: cmake --workflow --preset release)" >&2; exit 2; }
rz=$(cd "$(dirname "$rz")" && pwd)/$(basename "$rz")
missing=()
[[ -x /usr/bin/time ]] || missing+=(time)
command -v valgrind >/dev/null || missing+=(valgrind)
command -v hyperfine >/dev/null || missing+=(hyperfine)
if ((${#missing[@]})); then
  echo "missing: ${missing[*]}; install with: sudo apt-get install ${missing[*]}" >&2
  exit 2
fi

work=${RZ_BENCH_DIR:-$(mktemp -d /tmp/rzmem.XXXXXX)}
mkdir -p "$work"
cleanup() { [[ ${RZ_BENCH_KEEP:-0} == 1 ]] || rm -rf "$work"; }
trap cleanup EXIT
export LC_ALL=C

printf '%s\r\n' '  REM inserted line' >"$work/block"
# Sets up DIR with VBBS.BAS linked to SOURCE (only read, never changed).
scratch() {  # dir source
  rm -rf "$1"
  mkdir -p "$1"
  ln "$2" "$1/VBBS.BAS"
}
# Peak RSS in KiB of a command run in DIR with stdout to FILE.
peak_rss() {  # dir out -- command...
  local dir=$1 out=$2
  shift 3
  (cd "$dir" && /usr/bin/time -v -o "$work/time.txt" "$@" >"$out") ||
    { echo "failed in $dir: $*" >&2; cat "$work/time.txt" >&2; exit 1; }
  awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time.txt"
}

echo "== 1. peak RSS (KiB); target: rzpatch < 2048 KiB on every input"
printf '%-9s %10s %10s %10s\n' input rzpatch cat sed
worst=0
for kind in lines40 lines4k oneline lf40 cr40 runs denseline nearmiss edges longfirst longedges \
  armednear; do
  d=$work/$kind.mem
  "$gen" --make-input "$kind" $((mib * 1048576)) "$work/$kind.bas"
  scratch "$d" "$work/$kind.bas"
  cp "$work/block" "$d/block"
  r=$(peak_rss "$d" /dev/null -- "$rz")
  rm -f "$d/VBBS.QV"
  c=$(peak_rss "$d" VBBS.QV -- cat VBBS.BAS)
  rm -f "$d/VBBS.QV"
  s=$(peak_rss "$d" VBBS.QV -- sed -e '/rpr\$ = ""/{n;r block' -e '}' VBBS.BAS)
  rm -rf "$d" "$work/$kind.bas"
  printf '%-9s %10s %10s %10s\n' "$kind" "$r" "$c" "$s"
  ((r > worst)) && worst=$r
done
((worst < 2048)) && echo "peak RSS target met (largest $worst KiB)" ||
  echo "peak RSS target MISSED (largest $worst KiB)"

echo
echo "== 2. heap allocations under valgrind memcheck; target: the same for both inputs"
declare -A allocs
for lines in 10 1000000; do
  d=$work/heap$lines
  mkdir -p "$d"
  "$gen" --make-input lines40 $((lines * 40)) "$d/VBBS.BAS"
  (cd "$d" && valgrind --tool=memcheck --log-file="$d/valgrind.txt" "$rz" >/dev/null) ||
    { echo "rzpatch failed under valgrind" >&2; cat "$d/valgrind.txt" >&2; exit 1; }
  usage=$(grep -o 'total heap usage: .*' "$d/valgrind.txt")
  allocs[$lines]=$(sed -E 's/total heap usage: ([0-9,]+) allocs.*/\1/' <<<"$usage")
  printf '%8s lines: %s\n' "$lines" "$usage"
  rm -rf "$d"
done
[[ ${allocs[10]} == "${allocs[1000000]}" ]] && echo "heap target met" ||
  echo "heap target MISSED: ${allocs[10]} vs ${allocs[1000000]} allocs"

echo
echo "== 3. start-up, small input (10 lines, no trigger, stdout a pipe); target: first output < 10 ms"
d=$work/startup
mkdir -p "$d"
"$gen" --make-input lines40 400 "$d/VBBS.BAS"
python3 - "$rz" "$d" "${RZ_STARTUP_RUNS:-300}" <<'PY'
import os, statistics, subprocess, sys, time
rz, cwd, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
first, whole = [], []
for _ in range(runs):
    start = time.perf_counter()
    p = subprocess.Popen([rz], cwd=cwd, stdout=subprocess.PIPE, stdin=subprocess.DEVNULL)
    # Non-terminal output is the final screen, written in one go: its first byte is the frame.
    p.stdout.read(1)
    first.append(time.perf_counter() - start)
    p.stdout.read()
    code = p.wait()
    whole.append(time.perf_counter() - start)
    if code != 0:
        sys.exit(f"rzpatch exit code {code}")
def ms(xs):
    xs = sorted(xs)
    return (f"median {statistics.median(xs) * 1e3:.2f} ms, p95 {xs[int(len(xs) * 0.95)] * 1e3:.2f} ms, "
            f"max {xs[-1] * 1e3:.2f} ms")
print(f"start to first output byte ({runs} runs): {ms(first)}")
print(f"start to exit              ({runs} runs): {ms(whole)}")
print("start-up target", "met" if statistics.median(first) < 0.010 else "MISSED")
PY
echo "whole run, hyperfine without a shell (stdout to /dev/null):"
(cd "$d" && hyperfine --style basic -N --warmup 20 --runs "${RZ_STARTUP_RUNS:-300}" -n rzpatch "$rz" 2>&1) |
  grep -E 'Time|Range'
