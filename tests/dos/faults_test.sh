#!/usr/bin/env bash
# RZPATCH.COM in DOSBox when things go wrong, each kind its own DOSBox session (the first
# argument): "break", Ctrl-Break during the insertion pause, pressed by RZRUN.COM from the timer
# interrupt, and so a Ctrl-C that DOS reports, end the run with ^C and 255 on the same screen as
# the Linux build's model shows;
# "read-only", a VBBS.QV with DOS's read-only attribute (on a FAT image, where DOS keeps
# attributes) is access denied at its creation; "full", a full disk (a FAT floppy image, and a
# size-limited tmpfs mounted as D: when root) ends with 101. Every time VBBS.QV stays as it was
# and no temporary file is left. "memory": started in a free block too small for its data and
# stack, RZPATCH.COM says so and ends with 8 before it touches anything.
# Arguments: the case, RZPATCH.COM, RZRUN.COM, the Linux rzpatch, rzpatch_model_dump, the source.
set -euo pipefail
kind=$1 com=$2 runner=$3 model_dump=$5 source=$6
here=$(dirname "$0")
. "$here/dosbox_lib.sh"
require_tool dosbox dosbox

work=$(mktemp -d "${TMPDIR:-/tmp}/rzpatch-dos-$kind.XXXXXX")
cleanup() {
  if [ -n "${mounted:-}" ]; then umount "$mounted"; fi
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/c"
cp "$com" "$work/c/RZPATCH.COM"
cp "$runner" "$work/c/RZRUN.COM"
printf 'old VBBS.QV\r\n' >"$work/old.qv"
failed=0
no_temporary() { [ -z "$(find "$1" -iname 'RZTMP*')" ]; }

# A board of about 60 KiB whose block is inserted at once, then copied on to a disk too small.
big_board() {
  perl -e 'print "  CASE \"RC\"\r\n    rpr\$ = \"\"\r\nnext\r\n";
    print "10 PRINT \"a line of the board\"\r\n" x 2000' >"$1"
}

case $kind in
break)
  # Ctrl-Break (int 1Bh) in BREAK, the Ctrl-C that DOS reports (int 23h) in CTRLC.
  mkdir "$work/c/BREAK" "$work/c/CTRLC" "$work/linux"
  for dir in BREAK CTRLC; do
    cp "$source/examples/VBBS.BAS" "$work/c/$dir/VBBS.BAS"
    cp "$work/old.qv" "$work/c/$dir/VBBS.QV"
  done
  cp -r "$work/c/BREAK/." "$work/linux/"
  (
    cd "$work/linux"
    set +e
    "$model_dump" ../break.screen break >/dev/null 2>&1
    printf "\\$(printf %03o $?)" >>../break.screen
  )
  # 4 ticks (0.2 s) after the notice of the insertion shows, inside the 1.5 s pause.
  dosbox_run "$work/c" 'cd \BREAK' 'C:\RZRUN.COM 4 RZRUN.DAT C:\RZPATCH.COM' \
    'cd \CTRLC' 'C:\RZRUN.COM /C 4 RZRUN.DAT C:\RZPATCH.COM'
  for dir in BREAK CTRLC; do
    result=$work/c/$dir/RZRUN.DAT
    check "$dir: exit 255 (got $(exit_code "$result"))" test "$(exit_code "$result")" = 255
    check "$dir: ^C on the screen" grep -q '\^C' <(screen_rows "$result")
    check "$dir: the screen of the Linux build's model, cell for cell" \
      screen_diff "$work/break.screen" "$result"
    check "$dir: VBBS.QV unchanged" same_file "$work/old.qv" "$work/c/$dir/VBBS.QV"
    check "$dir: no temporary left" no_temporary "$work/c/$dir"
  done
  ;;
memory)
  # A free block that holds the file but not its data and stack.
  mkdir "$work/c/MEMORY"
  cp "$source/examples/VBBS.BAS" "$work/c/MEMORY/VBBS.BAS"
  dosbox_run "$work/c" 'cd \MEMORY' \
    "C:\\RZRUN.COM $(too_little_memory "$com") 0 RZRUN.DAT C:\\RZPATCH.COM"
  result=$work/c/MEMORY/RZRUN.DAT
  check "exit 8, DOS's insufficient memory (got $(exit_code "$result"))" \
    test "$(exit_code "$result")" = 8
  check "the message on the screen" grep -q '^Not enough memory\.$' <(screen_rows "$result")
  check "no VBBS.QV, no temporary" test -z "$(find "$work/c/MEMORY" -iname 'VBBS.QV' -o \
    -iname 'RZTMP*')"
  check "VBBS.BAS unchanged" same_file "$source/examples/VBBS.BAS" "$work/c/MEMORY/VBBS.BAS"
  ;;
read-only)
  require_tool mattrib mtools
  image=$work/board.img
  fat_image "$image" 1440
  mcopy -i "$image" "$source/examples/VBBS.BAS" ::VBBS.BAS
  mcopy -i "$image" "$work/old.qv" ::VBBS.QV
  mattrib -i "$image" +r ::VBBS.QV
  dosbox_run "$work/c" "imgmount a \"$image\" -t floppy" 'a:' \
    'C:\RZRUN.COM 0 C:\RZRUN.DAT C:\RZPATCH.COM'
  result=$work/c/RZRUN.DAT
  mcopy -i "$image" ::VBBS.QV "$work/after.qv"
  check "exit 5 (got $(exit_code "$result"))" test "$(exit_code "$result")" = 5
  check "the report on the screen" \
    grep -q '^Runtime error 005 at creating VBBS\.QV\.$' <(screen_rows "$result")
  check "VBBS.QV unchanged" same_file "$work/old.qv" "$work/after.qv"
  check "VBBS.QV still read-only" grep -q '^ .* R .*VBBS\.QV$' <(mattrib -i "$image" ::VBBS.QV)
  check "no temporary left" test -z "$(mdir -b -i "$image" :: | grep -i RZTMP || true)"
  ;;
full)
  require_tool mformat mtools
  # DOS's own full disk: a 360 KiB floppy holding the board and an old VBBS.QV with less room
  # left than the copy needs.
  image=$work/full.img
  fat_image "$image" 360
  big_board "$work/VBBS.BAS"
  perl -e 'print "f" x 270000' >"$work/filler"
  mcopy -i "$image" "$work/VBBS.BAS" ::VBBS.BAS
  mcopy -i "$image" "$work/old.qv" ::VBBS.QV
  mcopy -i "$image" "$work/filler" ::FILLER
  commands=("imgmount a \"$image\" -t floppy" 'a:' 'C:\RZRUN.COM 0 C:\FLOPPY.DAT C:\RZPATCH.COM')
  # The host's full disk: a tmpfs of 96 KiB as drive D:.
  tmpfs=$work/tmpfs
  mkdir "$tmpfs"
  if [ "$(id -u)" = 0 ] && mount -t tmpfs -o size=96k,mode=755 rzpatch-dos-full "$tmpfs"; then
    mounted=$tmpfs
    cp "$work/VBBS.BAS" "$work/old.qv" "$tmpfs/"
    mv "$tmpfs/old.qv" "$tmpfs/VBBS.QV"
    commands+=("mount d \"$tmpfs\"" 'd:' 'C:\RZRUN.COM 0 C:\TMPFS.DAT C:\RZPATCH.COM')
  else
    echo "the tmpfs case is left out: mounting a tmpfs needs root"
    [ "${CI:-}" = true ] && failed=1
  fi
  dosbox_run "$work/c" "${commands[@]}"
  result=$work/c/FLOPPY.DAT
  mcopy -i "$image" ::VBBS.QV "$work/after.qv"
  check "floppy: exit 101 (got $(exit_code "$result"))" test "$(exit_code "$result")" = 101
  check "floppy: the report on the screen" \
    grep -q 'Runtime error 101 at writing VBBS\.QV\.$' <(screen_rows "$result")
  check "floppy: VBBS.QV unchanged" same_file "$work/old.qv" "$work/after.qv"
  check "floppy: no temporary left" test -z "$(mdir -b -i "$image" :: | grep -i RZTMP || true)"
  if [ -n "${mounted:-}" ]; then
    result=$work/c/TMPFS.DAT
    check "tmpfs: exit 101 (got $(exit_code "$result"))" test "$(exit_code "$result")" = 101
    check "tmpfs: VBBS.QV unchanged" same_file "$work/old.qv" "$tmpfs/VBBS.QV"
    check "tmpfs: no temporary left" no_temporary "$tmpfs"
  fi
  ;;
esac
if [ $failed -ne 0 ]; then
  echo "the screen:"
  screen_rows "$result" | sed '/^$/d'
fi
exit $failed
