#!/usr/bin/env bash
# The man page and the user's guide as the .deb carries them, made from docs/USERS-GUIDE.md:
# the man page renders without a warning, and the exit codes and runtime error numbers they
# list are those of rzpatch: each exit code is what the built program gives in a real case,
# and the error numbers are those of the host's table in platform/posix/dos_errors.cpp.
# Arguments: the build directory and the source directory. Without man it ends with 77, which
# ctest shows as skipped, and names the package; under CI (CI=true) with 1.
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
. "$source/tests/package/guide_codes.sh"
if ! command -v man >/dev/null; then
  echo "man not found: install man-db"
  [ "${CI:-}" = true ] && exit 1
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rzpatch=$build/patcher/rzpatch

# Read as in a UTF-8 locale, whatever the caller's: the page's box glyphs need one.
LC_ALL=C.UTF-8 MANWIDTH=80 man --nj --warnings -l "$build/docs/rzpatch.1" >"$work/man.txt" \
  2>"$work/man.err"
[ ! -s "$work/man.err" ] || { echo "man warns:"; cat "$work/man.err"; exit 1; }
grep -q '^EXIT STATUS$' "$work/man.txt" || { echo "no EXIT STATUS in the man page"; exit 1; }
cp "$build/docs/users-guide.txt" "$work/guide.txt"

# One table in both.
for section in "EXIT STATUS" "ERRORS"; do
  man_codes=$(section_codes "$work/man.txt" "$section" | tr '\n' ' ')
  guide_codes=$(section_codes "$work/guide.txt" "$section" | tr '\n' ' ')
  [ -n "$man_codes" ] || { echo "no codes under $section in the man page"; exit 1; }
  [ "$man_codes" = "$guide_codes" ] ||
    { echo "$section: man page '$man_codes', guide '$guide_codes'"; exit 1; }
done
exits=$(section_codes "$work/man.txt" "EXIT STATUS" | tr '\n' ' ')
errors=$(section_codes "$work/man.txt" "ERRORS" | tr '\n' ' ')

# The error numbers are the code's: its table, and 162 for anything else.
code_numbers=$( (table_numbers "$source/platform/posix/dos_errors.cpp"; echo 162) | sort -nu)
[ "$(expand_codes "$errors")" = "$code_numbers" ] ||
  { echo "ERRORS lists '$errors', the code has:" $code_numbers; exit 1; }

# Each listed exit code, and no other, in a real case.
run() {  # name, then the set-up of the board in $dir
  dir=$work/$1
  mkdir "$dir"
  cp "$source/examples/VBBS.BAS" "$dir/"
}
status_of() {  # the exit code of rzpatch in $dir, with ulimit or a signal as asked
  local limit=$1 signal=$2 status=0
  if [ -n "$signal" ]; then
    # A background job of a script ignores SIGINT and SIGQUIT; rzpatch gets them as from a
    # terminal. The example board pauses 1.5 seconds after its insertion.
    (cd "$dir" && exec perl -e '$SIG{$_} = "DEFAULT" for qw(INT QUIT); exec @ARGV' \
      "$rzpatch" >screen.txt 2>errors.txt </dev/null) &
    local pid=$!
    sleep 0.7
    kill -s "$signal" "$pid"
    wait "$pid" || status=$?
  else
    (cd "$dir" && ulimit -f "$limit" && exec "$rzpatch" >screen.txt 2>errors.txt </dev/null) ||
      status=$?
  fi
  echo "$status"
}
declare -A expect
run complete; expect[complete]=$(status_of unlimited "")
run missing; rm "$dir/VBBS.BAS"; expect[missing]=$(status_of unlimited "")
# The guide's words for it: on stderr, the directory searched and the reason.
[ "$(cat "$dir/errors.txt")" = "rzpatch: VBBS.BAS - Not Found! in $(cd "$dir" && pwd -P): no such file; start rzpatch in the directory that holds VBBS.BAS." ] ||
  { echo "Not Found! on stderr: $(cat "$dir/errors.txt")"; exit 1; }
for signal in INT HUP QUIT TERM; do
  run "signal-$signal"; expect[signal-$signal]=$(status_of unlimited "$signal")
done
run directory-in-the-way; mkdir "$dir/VBBS.QV"; directory=$(status_of unlimited "")
run file-size-limit; limit=$(status_of 0 "")

listed=$(expand_codes "$(echo "$exits" | tr ' ' '\n' | grep -v -- - | tr '\n' ' ')")
seen=$(printf '%s\n' "${expect[@]}" | sort -nu)
[ "$listed" = "$seen" ] ||
  { echo "EXIT STATUS lists" $listed "; the cases gave" $seen "(${!expect[*]})"; exit 1; }
for code in "$directory" "$limit"; do
  in_codes "$code" "$exits" && in_codes "$code" "$errors" ||
    { echo "runtime error $code is not listed ($exits / $errors)"; exit 1; }
done
[ "$directory" = 5 ] && [ "$limit" = 101 ] ||
  { echo "a directory VBBS.QV gave $directory, a file-size limit $limit"; exit 1; }
echo "guide ok: exit codes $exits, error numbers $errors"
