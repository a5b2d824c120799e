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
kind=$1 com=$2 runner=$3 linux=$4 model_dump=$5 source=$6
here=$(dirname "$0")
. "$here/dosbox_lib.sh"
require_tool dosbox dosbox

work=$(mktemp -d "${TMPDIR:-/tmp}/rzpatch-dos-$kind.XXXXXX")
mounts=()
cleanup() {
  if [ -n "${mounted:-}" ]; then umount "$mounted"; fi
  for dir in "${mounts[@]}"; do mountpoint -q "$dir" && umount "$dir"; done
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
full-drive)
  # Drives that lose writes without failing them: host drives (tmpfs of 128 KiB mounted as a
  # DOSBox drive) that drop the last buffer at the close when the host disk is full, and FAT
  # floppy images that accept writes they have no cluster for. A 20 KB board with its insertion
  # at the top, each drive with less room, or just enough. Exit 0 only with the whole new
  # VBBS.QV, else 101 at closing or writing, the old VBBS.QV and no temporary.
  require_tool mformat mtools
  [ "$(id -u)" = 0 ] || skip "mounting a tmpfs needs root"
  perl -e 'print "  CASE \"RC\"\r\n    rpr\$ = \"\"\r\nnext\r\n";
    print "10 PRINT \"a line of the board, number $_\"\r\n" for 1 .. 560' >"$work/VBBS.BAS"
  mkdir "$work/linux"
  cp "$work/VBBS.BAS" "$work/linux/"
  (cd "$work/linux" && "$linux" >/dev/null 2>&1)
  new_size=$(stat -c %s "$work/linux/VBBS.QV")
  echo "the board: $(stat -c %s "$work/VBBS.BAS") bytes, its VBBS.QV $new_size bytes"
  # Host drives: bytes left free for the temporary, every page of 4 KiB up to the new file and
  # more, so that whatever the size of the file buffer one drive fills up in its last write.
  host_free=(0 4096 8192 12288 16384 20480 24576 "$new_size" 65536)
  host_letters=(d e f g h i l m n)
  commands=()
  for i in "${!host_free[@]}"; do
    dir=$work/host$i
    mkdir "$dir"
    mount -t tmpfs -o size=128k,mode=755 "rzpatch-dos-full$i" "$dir"
    mounts+=("$dir")
    cp "$work/VBBS.BAS" "$dir/"
    cp "$work/old.qv" "$dir/VBBS.QV"
    # A filler that leaves just the bytes wanted: tmpfs counts whole pages.
    avail=$(($(stat -f -c '%a * %S' "$dir")))
    want=$(((${host_free[$i]} + 4095) / 4096 * 4096))
    # (With no page wanted, the filler fills the drive to its last byte and fails there.)
    [ $avail -le $want ] || head -c $((avail - want)) /dev/zero >"$dir/FILLER" 2>/dev/null || true
    echo "host drive ${host_letters[$i]}: $(($(stat -f -c '%a * %S' "$dir"))) bytes free"
    commands+=("mount ${host_letters[$i]} \"$dir\"" "${host_letters[$i]}:"
      "C:\\RZRUN.COM 0 C:\\HOST$i.DAT C:\\RZPATCH.COM")
  done
  # FAT floppies of 360 KiB (clusters of 1 KiB): clusters left free after a filler, as A: and B:.
  fat_free=(0 8 24 26)
  fat_letters=(a b j k)
  for i in "${!fat_free[@]}"; do
    image=$work/fat$i.img
    fat_image "$image" 360
    mcopy -i "$image" "$work/VBBS.BAS" ::VBBS.BAS
    mcopy -i "$image" "$work/old.qv" ::VBBS.QV
    avail=$(mdir -i "$image" :: | perl -ne 'if (/([\d ]+) bytes free/) { ($n = $1) =~ s/ //g; print $n }')
    head -c $((avail - ${fat_free[$i]} * 1024)) /dev/zero >"$work/filler"
    mcopy -i "$image" "$work/filler" ::FILLER
    echo "FAT drive ${fat_letters[$i]}: $(mdir -i "$image" :: | grep 'bytes free')"
    commands+=("imgmount ${fat_letters[$i]} \"$image\" -t floppy" "${fat_letters[$i]}:"
      "C:\\RZRUN.COM 0 C:\\FAT$i.DAT C:\\RZPATCH.COM")
  done
  dosbox_run "$work/c" "${commands[@]}"
  # judge NAME RESULT VBBS.QV-AFTER TEMPORARIES
  judge() {
    local name=$1 result=$2 after=$3 temporaries=$4 code
    code=$(exit_code "$result")
    if [ "$code" = 0 ]; then
      check "$name: exit 0 with the whole new VBBS.QV" same_file "$work/linux/VBBS.QV" "$after"
    else
      check "$name: exit 101 (got $code)" test "$code" = 101
      check "$name: the report on the screen" \
        grep -Eq 'Runtime error 101 at (writing|closing) VBBS\.QV\.$' <(screen_rows "$result")
      check "$name: VBBS.QV unchanged" same_file "$work/old.qv" "$after"
    fi
    check "$name: no temporary left" test -z "$temporaries"
    echo "     $name: exit $code, VBBS.QV $(stat -c %s "$after") bytes; $(screen_rows "$result" | grep -o "Runtime error.*" || true)"
  }
  for i in "${!host_free[@]}"; do
    judge "host drive, ${host_free[$i]} bytes free" "$work/c/HOST$i.DAT" "$work/host$i/VBBS.QV" \
      "$(find "$work/host$i" -iname 'RZTMP*')"
  done
  check "host drive with 64 KiB free: exit 0" test "$(exit_code "$work/c/HOST8.DAT")" = 0
  for i in "${!fat_free[@]}"; do
    image=$work/fat$i.img
    mcopy -n -i "$image" ::VBBS.QV "$work/after$i.qv"
    judge "FAT drive, ${fat_free[$i]} KiB free" "$work/c/FAT$i.DAT" "$work/after$i.qv" \
      "$(mdir -b -i "$image" :: | grep -i RZTMP || true)"
  done
  result=$work/c/HOST0.DAT
  ;;
esac
if [ $failed -ne 0 ]; then
  echo "the screen:"
  screen_rows "$result" | sed '/^$/d'
fi
exit $failed
