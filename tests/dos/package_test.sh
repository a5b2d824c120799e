#!/usr/bin/env bash
# The DOS package as a user gets it: cpack makes rzpatch-<version>-dos.zip, which holds exactly
# RZPATCH.COM and README.TXT (8.3 names; README.TXT in CR LF, code page 437 text of at most 80
# columns), and the RZPATCH.COM taken out of it patches the example board in DOSBox to the
# bytes the Linux build writes.
# Arguments: the build directory, RZRUN.COM, the Linux rzpatch, the source dir, the version.
set -euo pipefail
build=$1 runner=$2 linux=$3 source=$4 version=$5
. "$(dirname "$0")/dosbox_lib.sh"
require_tool dosbox dosbox

work=$(mktemp -d "${TMPDIR:-/tmp}/rzpatch-dos-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; exit 1; }
zip=$work/out/rzpatch-$version-dos.zip
[ -f "$zip" ] || { echo "no rzpatch-$version-dos.zip made"; ls "$work/out"; exit 1; }

mkdir -p "$work/c/BOARD" "$work/linux"
(cd "$work/c/BOARD" && cmake -E tar xf "$zip")
listing=$(cd "$work/c/BOARD" && find . | sort | tr '\n' ' ')
[ "$listing" = ". ./README.TXT ./RZPATCH.COM " ] || { echo "the zip holds: $listing"; exit 1; }
readme=$work/c/BOARD/README.TXT
# Every line ends in CR LF; the text is code page 437 without control bytes; 80 columns at most.
[ "$(tr -cd '\n' <"$readme" | wc -c)" = "$(grep -c $'\r$' "$readme")" ] ||
  { echo "README.TXT has a line without CR LF"; exit 1; }
# Bytes 80h-FFh are code page 437 glyphs; control bytes other than CR and LF are wrong.
if LC_ALL=C grep -n $'[\x01-\x09\x0b\x0c\x0e-\x1f\x7f]' "$readme"; then
  echo "README.TXT holds control bytes"
  exit 1
fi
awk '{ sub(/\r$/, ""); if (length($0) > 80) { print "README.TXT line " NR " is too long"; bad = 1 } }
  END { exit bad }' "$readme"
grep -q "RZPATCH $version for DOS" "$readme" || { echo "README.TXT does not name the version"; exit 1; }

cp "$source/examples/VBBS.BAS" "$work/c/BOARD/"
cp "$source/examples/VBBS.BAS" "$work/linux/"
cp "$runner" "$work/c/RZRUN.COM"
(cd "$work/linux" && "$linux" >/dev/null 2>&1)
dosbox_run "$work/c" 'cd \BOARD' 'C:\RZRUN.COM 0 C:\RZRUN.DAT RZPATCH.COM'
[ "$(exit_code "$work/c/RZRUN.DAT")" = 0 ] ||
  { echo "the packaged RZPATCH.COM ended with $(exit_code "$work/c/RZRUN.DAT")"; exit 1; }
cmp "$work/linux/VBBS.QV" "$work/c/BOARD/VBBS.QV"
echo "ok: rzpatch-$version-dos.zip ($(stat -c %s "$zip") bytes) patches the example board"
