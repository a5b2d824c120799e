#!/usr/bin/env bash
# Times rzpatch against its peers on generated inputs of every shape, none with a trigger line,
# in two places, and prints one table:
#  - on tmpfs (the disk out of the picture): against `cat` (the copy limit) and GNU sed (the
#    same text test and insertion);
#  - on the disk: against the durable copies, `cat` then coreutils `sync FILE` and sed then
#    `sync FILE`: on the disk when they end, as rzpatch's VBBS.QV is.
#
#   bench/patch_vs_peers.sh [RZPATCH]          # or RZPATCH=... bench/patch_vs_peers.sh
#   bench/patch_vs_peers.sh --make-inputs DIR  # only write every input into DIR
#   bench/patch_vs_peers.sh --make-input SHAPE BYTES FILE  # one input
#
# Environment: RZPATCH (binary, default build/release/patcher/rzpatch), RZ_BENCH_BEFORE (another
# build timed in the same rounds, such as the code before a change), RZ_BENCH_MIB (size of
# each input, default 256), RZ_BENCH_RUNS (runs per command, default 5), RZ_BENCH_SHAPES (the
# shapes to run, default all), RZ_BENCH_PLACES ("tmpfs disk", the default, or one of them),
# RZ_BENCH_TMPFS (a directory on tmpfs, default /dev/shm), RZ_BENCH_DIR (a directory on the
# disk, default a new one under /tmp). Scratch directories are removed at the end unless
# RZ_BENCH_KEEP=1.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
mib=${RZ_BENCH_MIB:-256}
runs=${RZ_BENCH_RUNS:-5}
all_shapes=(lines40 lines4k oneline lf40 cr40 runs denseline nearmiss edges longfirst longedges
  armednear)
read -r -a shapes <<<"${RZ_BENCH_SHAPES:-${all_shapes[*]}}"
read -r -a places <<<"${RZ_BENCH_PLACES:-tmpfs disk}"

# Writes one input. None holds "CASE "RC"" or "rpr$ = """ in any case, so no insertion and no
# wait happens and both texts are tested on every line, the slowest case.
#   lines40   40-byte CR LF lines of BASIC-like text full of near misses of both texts
#   lines4k   4096-byte CR LF lines of the same
#   oneline   one line of the whole size, without a line end
#   lf40      40-byte lines ended by LF alone
#   cr40      40-byte lines ended by CR alone
#   runs      40-byte CR LF lines of the texts' first letters: cccc..., rrrr..., CCCC...
#   denseline one line with a c every eight bytes and runs of c and r
#   nearmiss  40-byte CR LF lines each with CASE "RD" and rpr$ = "x"
#   edges     40-byte CR LF lines where c, r and " (the texts' first and last characters)
#             are dense but never at the texts' distance
#   longfirst one line without a line end, a c (the first letter of CASE "RC") every 8
#             bytes: abcdefghabcdefgh...
#   longedges one line without a line end of c, r and " only: "crcrcrc"CRcrCRc...
#   armednear a CASE "RC" line, then one line without a line end of near misses of
#             rpr$ = "", which is looked for from then on
make_input() {  # shape bytes path
  python3 - "$1" "$2" "$3" <<'PY'
import sys
shape, size, path = sys.argv[1], int(sys.argv[2]), sys.argv[3]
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
def fixed_lines(width, end):
    # Lines of exactly width bytes: texts joined with ": " and padded with blanks.
    out = []
    for i in range(len(texts)):
        body = texts[i]
        j = i + 1
        while len(body) < width - len(end):
            body += ' : ' + texts[j % len(texts)].strip()
            j += 3
        out.append(body[:width - len(end)].ljust(width - len(end)).encode() + end)
    return out
def one_line(f, unit):
    chunk = unit * (1048576 // len(unit) + 1)
    check(chunk + chunk)
    left = size
    while left > 0:
        piece = chunk[:min(left, len(chunk))]
        f.write(piece)
        left -= len(piece)
def lines(f, group_lines):
    width = len(group_lines[0])
    assert all(len(line) == width for line in group_lines)
    group = b''.join(group_lines)
    check(group + group)
    count = size // width
    per_chunk = max(1, 1048576 // len(group))
    chunk = group * per_chunk
    lines_per_chunk = per_chunk * len(group_lines)
    while count >= lines_per_chunk:
        f.write(chunk)
        count -= lines_per_chunk
    f.write(b''.join(group_lines[i % len(group_lines)] for i in range(count)))
with open(path, 'wb') as f:
    if shape == 'lines40':
        lines(f, fixed_lines(40, b'\r\n'))
    elif shape == 'lines4k':
        lines(f, fixed_lines(4096, b'\r\n'))
    elif shape == 'oneline':
        one_line(f, (' : '.join(t.strip() for t in texts) + ' : ').encode())
    elif shape == 'lf40':
        lines(f, fixed_lines(40, b'\n'))
    elif shape == 'cr40':
        lines(f, fixed_lines(40, b'\r'))
    elif shape == 'runs':
        lines(f, [c * 38 + b'\r\n' for c in (b'c', b'r', b'C', b'R')] +
              [b'c' * 19 + b'r' * 19 + b'\r\n'])
    elif shape == 'denseline':
        one_line(f, b'c% = 1: ' * 8 + b'cccccccc' * 4 + b'rrrrrrrr' * 4 + b'rc$ = c ' * 4)
    elif shape == 'nearmiss':
        lines(f, [b'CASE "RD" : rpr$ = "x" : c = 1        \r\n',
                  b'  rpr$ = "x" : CASE "RD" : rc = 2     \r\n'])
    elif shape == 'edges':
        # A " only every eight bytes, c and r between: never a c or r eight before a ".
        lines(f, [(b'"crcrcrc' * 5)[:38] + b'\r\n', (b'"CRcrCRc' * 5)[:38] + b'\r\n'])
    elif shape == 'longfirst':
        one_line(f, b'abcdefgh')
    elif shape == 'longedges':
        one_line(f, b'"crcrcrc"CRcrCRc')
    elif shape == 'armednear':
        armed = b'CASE "RC"\r\n'
        f.write(armed)
        size -= len(armed)
        one_line(f, b'rpr$ = "x" : rpr$ = v$ : RPR$ ="" : rpr$ = "_" : ')
    else:
        sys.exit('unknown shape ' + shape)
PY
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
  [[ $# -eq 4 && " ${all_shapes[*]} " == *" $2 "* ]] ||
    { echo "usage: $0 --make-input SHAPE BYTES FILE (shapes: ${all_shapes[*]})" >&2; exit 2; }
  make_input "$2" "$3" "$4"
  exit 0
fi
if [[ ${1:-} == --make-inputs ]]; then
  [[ -n ${2:-} ]] || { echo "usage: $0 --make-inputs DIR" >&2; exit 2; }
  mkdir -p "$2"
  check_space "$2" $((${#shapes[@]} * mib + 64))
  for shape in "${shapes[@]}"; do make_input "$shape" $((mib * 1048576)) "$2/$shape.bas"; done
  exit 0
fi

rz=${1:-${RZPATCH:-$root/build/release/patcher/rzpatch}}
[[ -x $rz ]] || { echo "rzpatch not found at $rz (build: cmake --workflow --preset release)" >&2; exit 2; }
rz=$(cd "$(dirname "$rz")" && pwd)/$(basename "$rz")
# Another build of rzpatch timed in the same rounds, such as the code before a change.
before=${RZ_BENCH_BEFORE:-}
if [[ -n $before ]]; then
  [[ -x $before ]] || { echo "RZ_BENCH_BEFORE is not a program: $before" >&2; exit 2; }
  before=$(cd "$(dirname "$before")" && pwd)/$(basename "$before")
fi
sed --version 2>/dev/null | grep -q 'GNU sed' || { echo "GNU sed is needed" >&2; exit 2; }

declare -A work
for place in "${places[@]}"; do
  case $place in
    tmpfs) work[tmpfs]=$(mktemp -d "${RZ_BENCH_TMPFS:-/dev/shm}/rzbench.XXXXXX") ;;
    disk) work[disk]=${RZ_BENCH_DIR:-$(mktemp -d /tmp/rzbench.XXXXXX)} ;;
    *) echo "unknown place $place (tmpfs or disk)" >&2; exit 2 ;;
  esac
  mkdir -p "${work[$place]}"
done
cleanup() {
  [[ ${RZ_BENCH_KEEP:-0} == 1 ]] && return
  local place
  for place in "${!work[@]}"; do rm -rf "${work[$place]}"; done
}
trap cleanup EXIT
fs_type() { stat -f -c %T "$1"; }
if [[ -n ${work[tmpfs]:-} && $(fs_type "${work[tmpfs]}") != tmpfs ]]; then
  echo "note: ${work[tmpfs]} is on $(fs_type "${work[tmpfs]}"), not tmpfs" >&2
fi
if [[ -n ${work[disk]:-} && $(fs_type "${work[disk]}") == tmpfs ]]; then
  echo "note: ${work[disk]} is on tmpfs, not a disk (set RZ_BENCH_DIR)" >&2
fi
# Per place: one input, an output of at most its size and, for rzpatch, the new one beside it.
for place in "${!work[@]}"; do check_space "${work[$place]}" $((3 * mib + 64)); done

# What VBBS.QV must hold for an input without a trigger: its lines, each with CR LF.
expected_qv() {  # shape input
  case $1 in
    oneline | denseline | longfirst | longedges | armednear) cat "$2" && printf '\r\n' ;;
    lf40) LC_ALL=C sed 's/$/\r/' "$2" ;;
    cr40) LC_ALL=C tr '\r' '\n' <"$2" | LC_ALL=C sed 's/$/\r/' ;;
    *) cat "$2" ;;
  esac
}

# The block sed reads; its text does not matter, no trigger ever fires.
block_text() { for i in $(seq 1 40); do printf '  REM inserted line %02d\r\n' "$i"; done; }

# Times the commands (name, shell command, ...) taking turns, one run of each per round after a
# warm-up round, so that a change of the machine's load meets all of them alike (the machine
# may be shared). After each run the command between is run untimed (on the disk: sync, so that
# no run leaves dirty pages to the next). Writes their times to a JSON file and prints the
# median and the spread.
time_interleaved() {  # json between name command [name command]...
  python3 - "$runs" "$@" <<'PY'
import json, statistics, subprocess, sys, time
runs, out, between, pairs = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4:]
commands = list(zip(pairs[0::2], pairs[1::2]))
def run(command):
    start = time.perf_counter()
    subprocess.run(['sh', '-c', command], check=True)
    return time.perf_counter() - start
# What starting the shell costs is taken off every time, as hyperfine does.
shell = statistics.median(run(':') for _ in range(20))
times = {name: [] for name, _ in commands}
for round_ in range(runs + 1):
    turn = round_ % len(commands)  # who goes first changes from round to round
    for name, command in commands[turn:] + commands[:turn]:
        taken = run(command) - shell
        if round_ > 0:
            times[name].append(taken)
        subprocess.run(['sh', '-c', between], check=True)
results = []
for name, _ in commands:
    t = times[name]
    results.append({'command': name, 'median': statistics.median(t), 'mean': statistics.mean(t),
                    'min': min(t), 'max': max(t), 'times': t})
    print(f"  {name:<8} median {statistics.median(t):8.4f} s  min {min(t):8.4f}  "
          f"max {max(t):8.4f}  ({len(t)} runs)", file=sys.stderr)
json.dump({'results': results}, open(out, 'w'))
PY
}

export LC_ALL=C  # byte-wise sed, as rzpatch works on bytes
sed_command="sed -e '/rpr\\\$ = \"\"/{n;r block' -e '}' VBBS.BAS > VBBS.QV"
results=()
for shape in "${shapes[@]}"; do
  input=""
  for place in "${places[@]}"; do
    base=${work[$place]}/$shape
    if [[ -z $input ]]; then
      input=$base.bas
      echo "writing $input ($mib MiB)" >&2
      make_input "$shape" $((mib * 1048576)) "$input"
    else
      cp "$input" "$base.bas"
    fi
    for tool in rz before cat sed; do
      rm -rf "$base.$tool"
      mkdir -p "$base.$tool"
      ln "$base.bas" "$base.$tool/VBBS.BAS"  # read only by every tool: a hard link will do
    done
    block_text >"$base.sed/block"

    # One checked run, so that a failing rzpatch stops the benchmark rather than timing a
    # failure; its VBBS.QV must be what line by line gives.
    (cd "$base.rz" && "$rz" >/dev/null) || { echo "rzpatch failed on $shape (exit $?)" >&2; exit 1; }
    if ! cmp -s <(expected_qv "$shape" "$base.bas") "$base.rz/VBBS.QV"; then
      echo "rzpatch's VBBS.QV is not what it should be on $shape" >&2
      exit 1
    fi

    echo "== $shape on $place ($(fs_type "${work[$place]}")), $runs rounds" >&2
    extra=()
    [[ -z $before ]] || extra=(before "cd '$base.before' && '$before' > /dev/null")
    if [[ $place == tmpfs ]]; then
      time_interleaved "$base.json" : "${extra[@]}" \
        rzpatch "cd '$base.rz' && '$rz' > /dev/null" \
        cat "cd '$base.cat' && cat VBBS.BAS > VBBS.QV" \
        sed "cd '$base.sed' && $sed_command"
    else
      # The plain copy too, for what the sync costs.
      time_interleaved "$base.json" sync "${extra[@]}" \
        rzpatch "cd '$base.rz' && '$rz' > /dev/null" \
        cat+sync "cd '$base.cat' && cat VBBS.BAS > VBBS.QV && sync VBBS.QV" \
        sed+sync "cd '$base.sed' && $sed_command && sync VBBS.QV" \
        cat "cd '$base.cat' && cat VBBS.BAS > VBBS.QV"
    fi
    results+=("$shape:$place=$base.json")
    [[ ${RZ_BENCH_KEEP:-0} == 1 ]] || rm -rf "$base.rz" "$base.before" "$base.cat" "$base.sed"
    [[ ${RZ_BENCH_KEEP:-0} == 1 || $base.bas == "$input" ]] || rm -f "$base.bas"
  done
  [[ ${RZ_BENCH_KEEP:-0} == 1 ]] || rm -f "$input"
done

python3 - "$mib" "${results[@]}" <<'PY'
import json, sys
mib = int(sys.argv[1])
medians = {}
for arg in sys.argv[2:]:
    key, path = arg.split('=', 1)
    shape, place = key.split(':')
    res = {r['command']: r['median'] for r in json.load(open(path))['results']}
    medians.setdefault(shape, {})[place] = res
with_before = any('before' in p for places in medians.values() for p in places.values())
print()
print(f"{mib} MiB per input; median seconds of each command, the commands taking turns.")
print("tmpfs: rzpatch, cat and sed as they are. disk: rzpatch against cat and sed each followed")
print("by sync FILE (durable, as rzpatch's VBBS.QV is); sync: what that costs cat.")
extra = f" {'before':>7} {'bef:cat':>7}" if with_before else ''
extra_disk = f" {'before':>7} {'bef:dur':>7}" if with_before else ''
width_tmpfs, width_disk = 44 + len(extra), 37 + len(extra_disk)
print(f"{'':<10} | {'tmpfs':<{width_tmpfs}} | {'disk':<{width_disk}} |")
print(f"{'input':<10} | {'rzpatch':>7} {'cat':>7} {'sed':>7} {'MiB/s':>6} {'rz:cat':>6} {'rz:sed':>6}"
      f"{extra} | {'rzpatch':>7} {'cat+syn':>7} {'sed+syn':>7} {'sync':>6} {'rz:dur':>6}"
      f"{extra_disk} |")
ok = True
for shape, places in medians.items():
    cells, good = [], True
    if 'tmpfs' in places:
        t = places['tmpfs']
        vs_cat, vs_sed = t['rzpatch'] / t['cat'], t['rzpatch'] / t['sed']
        good = good and vs_cat <= 1.10
        cell = (f"{t['rzpatch']:>7.3f} {t['cat']:>7.3f} {t['sed']:>7.3f} "
                f"{mib / t['rzpatch']:>6.0f} {vs_cat:>6.2f} {vs_sed:>6.2f}")
        if with_before:
            cell += f" {t['before']:>7.3f} {t['before'] / t['cat']:>7.2f}"
        cells.append(cell)
    else:
        cells.append(' ' * width_tmpfs)
    if 'disk' in places:
        d = places['disk']
        time_vs_durable = d['rzpatch'] / d['cat+sync']
        good = good and time_vs_durable <= 1.05
        cell = (f"{d['rzpatch']:>7.3f} {d['cat+sync']:>7.3f} {d['sed+sync']:>7.3f} "
                f"{d['cat+sync'] - d['cat']:>6.3f} {time_vs_durable:>6.2f}")
        if with_before:
            cell += f" {d['before']:>7.3f} {d['before'] / d['cat+sync']:>7.2f}"
        cells.append(cell)
    else:
        cells.append(' ' * width_disk)
    ok = ok and good
    print(f"{shape:<10} | {' | '.join(cells)} | {'met' if good else 'MISSED'}")
print("rz:cat, rz:sed: rzpatch's time over cat's and sed's; rz:dur: rzpatch's time over the")
print("durable copy's (cat+sync); before, bef:cat, bef:dur: the same for RZ_BENCH_BEFORE")
print("targets: rz:cat <= 1.10 on tmpfs; rz:dur <= 1.05 on the disk")
print('all targets met' if ok else 'a target was missed')
PY
