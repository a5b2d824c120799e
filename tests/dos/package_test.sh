#!/usr/bin/env bash
# The DOS package as a user gets it: cpack makes rzpatch-<version>-dos.zip, which holds exactly
# RZPATCH.COM, README.TXT and LICENSE.TXT (8.3 names, CR LF). README.TXT, code page 437 text of
# at most 80 columns, is exactly the user's guide rendered for DOS; LICENSE.TXT is LICENSE. The
# RZPATCH.COM taken out of it patches the example board in DOSBox to the bytes the Linux build
# writes. The exit codes the
# guide lists are those RZPATCH.COM gives in DOSBox: each listed code in a real case, and the
# error numbers the ones DOS and the code raise.
# Arguments: the build directory, RZRUN.COM, the Linux rzpatch, the source dir, the version.
set -euo pipefail
build=$1 runner=$2 linux=$3 source=$4 version=$5
. "$(dirname "$0")/dosbox_lib.sh"
. "$source/tests/package/guide_codes.sh"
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
[ "$listing" = ". ./LICENSE.TXT ./README.TXT ./RZPATCH.COM " ] ||
  { echo "the zip holds: $listing"; exit 1; }
sed 's/$/\r/' "$source/LICENSE" | cmp - "$work/c/BOARD/LICENSE.TXT" ||
  { echo "LICENSE.TXT is not LICENSE with CR LF line ends"; exit 1; }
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
perl "$source/docs/render_guide.pl" text dos "$version" "$source/docs/USERS-GUIDE.md" crlf \
  >"$work/guide.txt"
cmp "$work/guide.txt" "$readme" || { echo "README.TXT is not the guide rendered for DOS"; exit 1; }

cp "$source/examples/VBBS.BAS" "$work/c/BOARD/"
cp "$source/examples/VBBS.BAS" "$work/linux/"
cp "$runner" "$work/c/RZRUN.COM"
(cd "$work/linux" && "$linux" >/dev/null 2>&1)
# The exit code cases, in the same session: no VBBS.BAS; Ctrl-Break 4 ticks into the insertion
# pause; a free block too small for the data and stack; a directory named VBBS.QV.
cases="MISSING BREAK MEMORY DIRQV"
for dir in $cases; do
  mkdir "$work/c/$dir"
  [ "$dir" = MISSING ] || cp "$source/examples/VBBS.BAS" "$work/c/$dir/"
done
mkdir "$work/c/DIRQV/VBBS.QV"
dosbox_run "$work/c" 'cd \BOARD' 'C:\RZRUN.COM 0 C:\RZRUN.DAT RZPATCH.COM' \
  'cd \MISSING' 'C:\RZRUN.COM 0 RZRUN.DAT C:\BOARD\RZPATCH.COM' \
  'cd \BREAK' 'C:\RZRUN.COM 4 RZRUN.DAT C:\BOARD\RZPATCH.COM' \
  'cd \MEMORY' "C:\\RZRUN.COM $(too_little_memory "$work/c/BOARD/RZPATCH.COM") 0 RZRUN.DAT C:\\BOARD\\RZPATCH.COM" \
  'cd \DIRQV' 'C:\RZRUN.COM 0 RZRUN.DAT C:\BOARD\RZPATCH.COM'
[ "$(exit_code "$work/c/RZRUN.DAT")" = 0 ] ||
  { echo "the packaged RZPATCH.COM ended with $(exit_code "$work/c/RZRUN.DAT")"; exit 1; }
cmp "$work/linux/VBBS.QV" "$work/c/BOARD/VBBS.QV"

# The exit codes and error numbers README.TXT lists, against what the cases gave.
iconv -f CP437 -t UTF-8 "$readme" | tr -d '\r' >"$work/readme.txt"
exits=$(section_codes "$work/readme.txt" "EXIT STATUS" | tr '\n' ' ')
errors=$(section_codes "$work/readme.txt" "ERRORS" | tr '\n' ' ')
[ -n "$exits" ] && [ -n "$errors" ] || { echo "README.TXT lists no exit codes or errors"; exit 1; }
seen=$( (echo 0; for dir in MISSING BREAK MEMORY; do exit_code "$work/c/$dir/RZRUN.DAT"; done) |
  sort -nu)
listed=$(expand_codes "$(echo "$exits" | tr ' ' '\n' | grep -v -- - | tr '\n' ' ')")
[ "$listed" = "$seen" ] ||
  { echo "EXIT STATUS lists" $listed "; the cases gave" $seen; exit 1; }
directory=$(exit_code "$work/c/DIRQV/RZRUN.DAT")
[ "$directory" = 5 ] || { echo "a directory VBBS.QV gave $directory"; exit 1; }
# DOS returns its own numbers; those the code raises itself, a full disk, the disk faults of
# the critical-error handler and 8 for memory must all be explained.
for code in $( (sed -n 's/^constexpr uint16_t Dos[A-Za-z]* = \([0-9]*\);.*/\1/p' \
    "$source/platform/dos_error_numbers.h"; seq 150 162; echo 8) | sort -nu); do
  in_codes "$code" "$exits" && in_codes "$code" "$errors" ||
    { echo "error $code is not listed ($exits / $errors)"; exit 1; }
done
echo "ok: rzpatch-$version-dos.zip ($(stat -c %s "$zip") bytes) patches the example board;" \
  "exit codes $exits, error numbers $errors"
