#!/usr/bin/env bash
# The Debian package as a user gets it: cpack makes it from the build, lintian finds no error
# in it, it carries the man page, the user's guide and the licence, and the rzpatch taken out
# of it with dpkg-deb patches the example board as the built one does. Arguments: the build
# directory and the source directory. Without a tool it needs it ends with 77, which ctest shows
# as skipped, and names the package; under CI (CI=true) with 1.
set -euo pipefail
build=$1
source=$2
for tool in lintian:lintian file:file man:man-db; do
  if ! command -v "${tool%%:*}" >/dev/null; then
    echo "${tool%%:*} not found: install ${tool#*:}"
    [ "${CI:-}" = true ] && exit 1
    exit 77
  fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; exit 1; }
debs=("$work"/out/rzpatch_*_amd64.deb)
[ -f "${debs[0]}" ] || { echo "no .deb made"; ls -R "$work/out"; exit 1; }
deb=${debs[0]}

lintian --fail-on error "$deb"

dpkg-deb -x "$deb" "$work/root"
docs=$work/root/usr/share/doc/rzpatch
for file in usr/bin/rzpatch usr/share/man/man1/rzpatch.1.gz usr/share/doc/rzpatch/copyright \
  usr/share/doc/rzpatch/changelog.gz usr/share/doc/rzpatch/users-guide.txt.gz; do
  [ -f "$work/root/$file" ] || { echo "missing in the package: /$file"; exit 1; }
done
# The packaged pages are the guide's, and the licence's terms are those of LICENSE.
zcat "$work/root/usr/share/man/man1/rzpatch.1.gz" | cmp - "$build/docs/rzpatch.1"
zcat "$docs/users-guide.txt.gz" | cmp - "$build/docs/users-guide.txt"
zcat "$docs/users-guide.txt.gz" | grep -q '^EXIT STATUS$' || { echo "no exit codes in the guide"; exit 1; }
grep -q '^Copyright: 2026 the rzpatch authors$' "$docs/copyright" ||
  { echo "no copyright line"; cat "$docs/copyright"; exit 1; }
sed -n 's/^ \(\.\)\{0,1\}//p' "$docs/copyright" | sed 's/^\.$//' |
  diff - <(sed '1,/^Copyright (c)/d' "$source/LICENSE" | sed '1{/^$/d}') ||
  { echo "the copyright file's licence is not LICENSE"; exit 1; }
# Read as in a UTF-8 locale, whatever the caller's: the page's box glyphs need one.
LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$work/root/usr/share/man/man1/rzpatch.1.gz" \
  2>&1 >/dev/null | { ! grep .; } || { echo "the packaged man page does not render cleanly"; exit 1; }

# The packaged program and the built one on copies of the example board.
for which in packaged built; do
  mkdir "$work/$which"
  cp "$source/examples/VBBS.BAS" "$work/$which/"
done
status=0
(cd "$work/packaged" && "$work/root/usr/bin/rzpatch" >screen.txt </dev/null) || status=$?
[ "$status" -eq 0 ] || { echo "the packaged rzpatch ended with $status"; exit 1; }
(cd "$work/built" && "$build/patcher/rzpatch" >screen.txt </dev/null)
grep -q 'Finished!' "$work/packaged/screen.txt" || { cat "$work/packaged/screen.txt"; exit 1; }
cmp "$work/packaged/screen.txt" "$work/built/screen.txt"
cmp "$work/packaged/VBBS.QV" "$work/built/VBBS.QV"
cmp "$work/packaged/VBBS.BAS" "$source/examples/VBBS.BAS"
echo "package ok: $(basename "$deb")"
