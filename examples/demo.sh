#!/bin/sh
# The demo: rzpatch on a copy of the example board in DIR, then what it inserted, a diff of
# VBBS.BAS and VBBS.QV (code page 437 shown as UTF-8) kept in DIR/inserted.diff. On a terminal
# the progress screen stays readable until Enter is pressed; only then does the diff follow.
# The key is read from the terminal itself: cmake --workflow gives its steps no standard input.
#   demo.sh RZPATCH EXAMPLES DIR
set -eu
rzpatch=$1 examples=$2 dir=$3
mkdir -p "$dir"
cp "$examples/VBBS.BAS" "$dir/VBBS.BAS"
rm -f "$dir/VBBS.QV"
status=0
(cd "$dir" && exec "$rzpatch") || status=$?
(cd "$dir" && diff -u VBBS.BAS VBBS.QV | iconv -f CP437 -t UTF-8 | tr -d '\r' |
  sed 's/\x18/↑/g') >"$dir/inserted.diff" || true
if [ -t 1 ] && { : </dev/tty; } 2>/dev/null; then
  # The rows below the prompt still hold the screen's black background.
  printf '\033[0m\033[J'
  printf 'rzpatch ended with %s; what it inserted is in %s.\nPress Enter to see it here... ' \
    "$status" "$dir/inserted.diff"
  read -r _ </dev/tty || true
else
  echo "rzpatch ended with $status; what it inserted, also in $dir/inserted.diff:"
fi
cat "$dir/inserted.diff"
exit "$status"
