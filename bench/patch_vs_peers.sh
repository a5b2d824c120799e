#!/usr/bin/env bash
# Times rzpatch against `cat` (the plain copy), the durable copy (`cat`, then coreutils
# `sync FILE`: on the disk when it ends, as rzpatch's VBBS.QV is) and GNU sed (the same text test
# and insertion) on three generated inputs without a trigger line, and prints the throughput
# ratios and what the sync to the disk costs.
#
#   bench/patch_vs_peers.sh [RZPATCH]          # or RZPATCH=... bench/patch_vs_peers.sh
#   bench/patch_vs_peers.sh --make-inputs DIR  # only write the three inputs into DIR
#   bench/patch_vs_peers.sh --make-input KIND BYTES FILE  # one input (lines40, lines4k, oneline)
#
# Environment: RZPATCH (binary, default build/release/patcher/rzpatch), RZ_BENCH_MIB (size of
# each input, default 256), RZ_BENCH_RUNS (runs per command, default 5), RZ_BENCH_DIR (scratch
# directory, default a new one under /tmp, removed at the end unless RZ_BENCH_KEEP=1).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
mib=${RZ_BENCH_MIB:-256}
runs=${RZ_BENCH_RUNS:-5}
inputs=(lines40 lines4k oneline)

# Writes one input: lines40 = 40-byte CR LF lines, lines4k = 4096-byte CR LF lines, oneline =
# one line of the whole size without a line end. Mixed BASIC-like text with near misses of both
# patterns; none holds "CASE "RC"" or "rpr$ = """ in any case, so no insertion and no wait.
make_input() {  # kind bytes path
  python3 - "$1" "$2" "$3" <<'PY'
import sys
kind, size, path = sys.argv[1], int(sys.argv[2]), sys.argv[3]
texts = [
    '  rpr$ = "A"', '  IF a$ = "Q" THEN GOTO 1200', 'CASE "RD"', '  RPR$ = rpr$ + "-"',
    '  x% = x% + 1', '  PRINT #1, "Hello"', "  ' rpr$ =  marker", 'CASE "R C"',
    '  rpr$="" : y = 2', '  GOSUB 9000', '  CASE "RQ"', '  IF rpr$ = "X" THEN 10',
    '  s$ = MID$(t$, 2, 3)', '  CCASE "RB"', 'CASE ELSE', '  rrpr$ = "q"',
]
def check(chunk):
    low = chunk.lower()
    assert b'rpr$ = ""' not in low and b'case "rc"' not in low
    assert b'\x1a' not in chunk
def fixed_lines(width):
    # Lines of exactly width bytes with CR LF: texts joined with ": " and padded with blanks.
    out = []
    for i in range(len(texts)):
        body = texts[i]
        j = i + 1
        while len(body) < width - 2:
            body += ' : ' + texts[j % len(texts)].strip()
            j += 3
        out.append(body[:width - 2].ljust(width - 2).encode() + b'\r\n')
    return out
with open(path, 'wb') as f:
    if kind == 'oneline':
        unit = (' : '.join(t.strip() for t in texts) + ' : ').encode()
        chunk = unit * (1048576 // len(unit) + 1)
        check(chunk + chunk)
        left = size
        while left > 0:
            piece = chunk[:min(left, len(chunk))]
            f.write(piece)
            left -= len(piece)
    else:
        width = 40 if kind == 'lines40' else 4096
        lines = fixed_lines(width)
        group = b''.join(lines)
        check(group + group)
        count = size // width
        per_chunk = max(1, 1048576 // len(group))
        chunk = group * per_chunk
        lines_per_chunk = per_chunk * len(lines)
        while count >= lines_per_chunk:
            f.write(chunk)
            count -= lines_per_chunk
        f.write(b''.join(lines[i % len(lines)] for i in range(count)))
PY
}

make_inputs() {  # dir
  mkdir -p "$1"
  local bytes=$((mib * 1048576)) kind
  for kind in "${inputs[@]}"; do
    [[ -s "$1/$kind.bas" && $(stat -c %s "$1/$kind.bas") -ge $((bytes - 4096)) ]] && continue
    echo "writing $1/$kind.bas ($mib MiB)" >&2
    make_input "$kind" "$bytes" "$1/$kind.bas"
  done
}

check_space() {  # dir, MiB needed
  local avail
  avail=$(df -Pm "$1" | awk 'NR == 2 { print $4 }')
  if ((avail < $2)); then
    echo "not enough space in $1: $avail MiB free, $2 MiB needed (try RZ_BENCH_MIB=16)" >&2
    exit 2
  fi
}

if [[ ${1:-} == --make-input ]]; then
  [[ $# -eq 4 && " ${inputs[*]} " == *" $2 "* ]] || { echo "usage: $0 --make-input KIND BYTES FILE" >&2; exit 2; }
  make_input "$2" "$3" "$4"
  exit 0
fi
if [[ ${1:-} == --make-inputs ]]; then
  [[ -n ${2:-} ]] || { echo "usage: $0 --make-inputs DIR" >&2; exit 2; }
  mkdir -p "$2"
  check_space "$2" $((3 * mib + 64))
  make_inputs "$2"
  exit 0
fi

rz=${1:-${RZPATCH:-$root/build/release/patcher/rzpatch}}
[[ -x $rz ]] || { echo "rzpatch not found at $rz (build: cmake --workflow --preset release)" >&2; exit 2; }
rz=$(cd "$(dirname "$rz")" && pwd)/$(basename "$rz")
if ! command -v hyperfine >/dev/null; then
  echo "hyperfine is missing: sudo apt-get install hyperfine" >&2
  exit 2
fi
sed --version 2>/dev/null | grep -q 'GNU sed' || { echo "GNU sed is needed" >&2; exit 2; }

work=${RZ_BENCH_DIR:-$(mktemp -d /tmp/rzbench.XXXXXX)}
mkdir -p "$work"
cleanup() { [[ ${RZ_BENCH_KEEP:-0} == 1 ]] || rm -rf "$work"; }
trap cleanup EXIT
# Three inputs plus, per input, four outputs of at most the input's size.
check_space "$work" $((7 * mib + 64))
make_inputs "$work"

# The block sed reads; its text does not matter, no trigger ever fires.
block=$work/block
for i in $(seq 1 40); do printf '  REM inserted line %02d\r\n' "$i"; done >"$block"

export LC_ALL=C  # byte-wise sed, as rzpatch works on bytes
results=()
for kind in "${inputs[@]}"; do
  base=$work/$kind
  for tool in rz cat durable sed; do
    rm -rf "$base.$tool"
    mkdir -p "$base.$tool"
    ln "$work/$kind.bas" "$base.$tool/VBBS.BAS"  # read only by every tool: a hard link will do
  done
  cp "$block" "$base.sed/block"

  # One checked run each, so that a failing tool stops the benchmark rather than timing a failure.
  (cd "$base.rz" && "$rz" >/dev/null) || { echo "rzpatch failed on $kind (exit $?)" >&2; exit 1; }
  echo "== $kind: input $(stat -c %s "$work/$kind.bas") bytes; VBBS.QV of rzpatch" \
    "$(stat -c %s "$base.rz/VBBS.QV") bytes" >&2

  hyperfine --style basic --warmup 1 --runs "$runs" --export-json "$base.json" \
    -n rzpatch "cd '$base.rz' && '$rz' > /dev/null" \
    -n cat "cd '$base.cat' && cat VBBS.BAS > VBBS.QV" \
    -n durable "cd '$base.durable' && cat VBBS.BAS > VBBS.QV && sync VBBS.QV" \
    -n sed "cd '$base.sed' && sed -e '/rpr\\\$ = \"\"/{n;r block' -e '}' VBBS.BAS > VBBS.QV" >&2
  echo "   VBBS.QV sizes: rzpatch $(stat -c %s "$base.rz/VBBS.QV"), cat $(stat -c %s \
    "$base.cat/VBBS.QV"), sed $(stat -c %s "$base.sed/VBBS.QV")" >&2
  results+=("$kind=$base.json")
  rm -f "$base.rz/VBBS.QV" "$base.cat/VBBS.QV" "$base.durable/VBBS.QV" "$base.sed/VBBS.QV"
done

python3 - "$mib" "${results[@]}" <<'PY'
import json, sys
mib = int(sys.argv[1])
print()
print(f"{'input':<9} {'rzpatch s':>10} {'cat s':>9} {'durable s':>10} {'sed s':>9} "
      f"{'rz MiB/s':>9} {'rz/sed':>7} {'rz/cat':>7} {'rz/dur':>7} {'sync s':>7}")
ok = True
for arg in sys.argv[2:]:
    kind, path = arg.split('=', 1)
    res = {r['command']: r for r in json.load(open(path))['results']}
    rz, cat, durable, sed = (res[n]['mean'] for n in ('rzpatch', 'cat', 'durable', 'sed'))
    # Throughput ratios: the same bytes in less time. The sync's cost is what the durable copy
    # takes beyond the plain one.
    vs_sed, vs_cat, vs_durable = sed / rz, cat / rz, durable / rz
    good = vs_sed >= 3 and vs_durable >= 0.5
    ok = ok and good
    print(f"{kind:<9} {rz:>10.4f} {cat:>9.4f} {durable:>10.4f} {sed:>9.4f} {mib / rz:>9.0f} "
          f"{vs_sed:>7.2f} {vs_cat:>7.2f} {vs_durable:>7.2f} {durable - cat:>7.3f}  "
          f"{'met' if good else 'MISSED'}")
print('targets: rz/sed >= 3, rz/durable >= 0.5 (rzpatch, like the durable copy, syncs its file)')
print('all throughput targets met' if ok else 'a throughput target was missed')
PY
