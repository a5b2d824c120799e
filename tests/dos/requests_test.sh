#!/usr/bin/env bash
# RZPATCH.COM in DOSBox on its command tail and on a source patched before, in one session:
# "/?", "--help", "-h" and "--version" show the usage or the version (the Linux build's words,
# "/?" among the help words) and end with 0 before any file is touched, so that a VBBS.QV of
# the user's stays as it was; any other word is ignored and the run replaces VBBS.QV; a second
# run on the VBBS.QV of a first one, as VBBS.BAS, writes a VBBS.QV equal to it.
# Arguments: RZPATCH.COM, RZRUN.COM, the Linux rzpatch, rzpatch_model_dump, the source dir.
set -euo pipefail
com=$1 runner=$2 linux=$3 source=$5
here=$(dirname "$0")
. "$here/dosbox_lib.sh"
require_tool dosbox dosbox

work=$(mktemp -d "${TMPDIR:-/tmp}/rzpatch-dos-requests.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/c" "$work/linux"
cp "$com" "$work/c/RZPATCH.COM"
cp "$runner" "$work/c/RZRUN.COM"
printf 'the user'\''s own VBBS.QV\r\n' >"$work/edited.qv"

# The words as DOS shows them: CR LF, and "/?" among the help words.
(cd "$work/linux" && "$linux" --help </dev/null) | sed 's|--help, -h    |--help, -h, /?|' >"$work/usage.txt" ||
  { echo "FAIL the Linux build's --help"; exit 1; }
(cd "$work/linux" && "$linux" --version </dev/null) >"$work/version.txt" ||
  { echo "FAIL the Linux build's --version"; exit 1; }
[ "$(cat "$work/version.txt")" = "rzpatch $(sed -n 's/^project(rzpatch VERSION \([^ ]*\).*/\1/p' "$source/CMakeLists.txt")" ] ||
  { echo "FAIL the Linux build's version line: $(cat "$work/version.txt")"; exit 1; }

requests=("/?" "--help" "-h" "--version")
commands=()
for i in "${!requests[@]}"; do
  dir=$(printf 'R%d' "$i")
  mkdir "$work/c/$dir"
  cp "$source/examples/VBBS.BAS" "$work/c/$dir/VBBS.BAS"
  cp "$work/edited.qv" "$work/c/$dir/VBBS.QV"
  commands+=("cd \\$dir" "C:\\RZRUN.COM 0 RZRUN.DAT C:\\RZPATCH.COM ${requests[$i]}")
done
# A word that is no request: ignored, the run replaces VBBS.QV.
mkdir "$work/c/IGNORED"
cp "$source/examples/VBBS.BAS" "$work/c/IGNORED/VBBS.BAS"
cp "$work/edited.qv" "$work/c/IGNORED/VBBS.QV"
commands+=("cd \\IGNORED" "C:\\RZRUN.COM 0 RZRUN.DAT C:\\RZPATCH.COM /HELP")
# A source patched before: the Linux build's VBBS.QV of the example board.
cp "$source/examples/VBBS.BAS" "$work/linux/VBBS.BAS"
(cd "$work/linux" && "$linux" >/dev/null 2>&1 </dev/null)
mkdir "$work/c/AGAIN"
cp "$work/linux/VBBS.QV" "$work/c/AGAIN/VBBS.BAS"
commands+=("cd \\AGAIN" "C:\\RZRUN.COM 0 RZRUN.DAT C:\\RZPATCH.COM")
dosbox_run "$work/c" "${commands[@]}"

failed=0
answered() {
  local dir=$1 expected=$2 result=$1/RZRUN.DAT
  [ -f "$result" ] || { echo "  RZRUN.DAT missing"; return 1; }
  [ "$(exit_code "$result")" = 0 ] || { echo "  exit code $(exit_code "$result")"; return 1; }
  same_file "$dir/VBBS.QV" "$work/edited.qv" || { echo "  VBBS.QV changed"; return 1; }
  same_file "$dir/VBBS.BAS" "$source/examples/VBBS.BAS" || { echo "  VBBS.BAS changed"; return 1; }
  [ "$(find "$dir" -type f | wc -l)" = 3 ] || { echo "  files: $(ls "$dir")"; return 1; }
  # The words from the top of the cleared screen, nothing else on it.
  local lines
  lines=$(wc -l <"$expected")
  diff <(screen_rows "$result" | head -n "$lines") "$expected" >&2 || return 1
  [ -z "$(screen_rows "$result" | tail -n +$((lines + 1)) | tr -d '\n')" ] ||
    { echo "  more on the screen than the answer"; return 1; }
}
for i in "${!requests[@]}"; do
  expected=$work/usage.txt
  [ "${requests[$i]}" = --version ] && expected=$work/version.txt
  check "${requests[$i]} answers and touches nothing" answered "$work/c/R$i" "$expected"
done
check "/HELP is ignored: the run replaces VBBS.QV" \
  same_file "$work/c/IGNORED/VBBS.QV" "$work/linux/VBBS.QV"
check "a second run: VBBS.QV equals the patched VBBS.BAS" \
  same_file "$work/c/AGAIN/VBBS.QV" "$work/c/AGAIN/VBBS.BAS"
check "a second run ends with 0" [ "$(exit_code "$work/c/AGAIN/RZRUN.DAT")" = 0 ]
exit $failed
