#!/usr/bin/env bash
# RZPATCH.COM on a DOS kernel (FreeDOS in QEMU) when things go wrong, each kind (the first
# argument) in QEMUs of its own:
# "write-protected", the board on a write-protected floppy: 150 at creating VBBS.QV;
# "no-disk", started in a drive without a disk: not found (1); the floppy taken out of the drive
# during the insertion pause: the disk fault;
# "full", the board on a floppy with less room left than the new VBBS.QV needs, at several sizes,
# and on a FAT16 hard disk: 101; with just enough room the run completes;
# "break", Ctrl-Break from QEMU's keyboard during the copy and during the pause, a typed Ctrl-C
# during the copy: ^C and 255; "typed-break-pause", a typed Ctrl-C during the pause, which ends
# the run like Ctrl-Break, on the same screen;
# "files", too few files for DOS (FILES= in CONFIG.SYS, the rest held by the runner): VBBS.BAS
# not opened (1), VBBS.QV not created (4), or just enough;
# "memory", started in a free block too small for its data and stack: 8.
# After each: VBBS.BAS unchanged, VBBS.QV the old one or, with exit 0, the complete new one
# (the Linux build's), no other file left, the interrupt vectors as before the run. The results
# (RZRUN.DAT) are written to the boot floppy A:.
# Arguments: the kind, RZPATCH.COM, RZRUN.COM, QEXIT.COM, the Linux rzpatch, rzpatch_model_dump,
# the source dir.
set -euo pipefail
kind=$1 com=$2 runner=$3 quit=$4 linux=$5 model_dump=$6 source=$7
here=$(dirname "$0")
. "$here/dosbox_lib.sh"
. "$here/freedos_lib.sh"
. "$here/board_cases.sh"
require_freedos

work=$(mktemp -d "${TMPDIR:-/tmp}/rzpatch-freedos-$kind.XXXXXX")
trap 'rm -rf "$work"' EXIT
printf 'old VBBS.QV\r\n' >"$work/old.qv"
failed=0

# linux_qv BOARD QV: the VBBS.QV the Linux build writes from BOARD.
linux_qv() {
  local dir
  dir=$(mktemp -d "$work/linux.XXXXXX")
  cp "$1" "$dir/VBBS.BAS"
  (cd "$dir" && "$linux" >/dev/null 2>&1) || true
  cp "$dir/VBBS.QV" "$2"
}

# big_board FILE LINES_BEFORE LINES_AFTER: the anchor at the start, the trigger after
# LINES_BEFORE lines, then LINES_AFTER more.
big_board() {
  perl -e 'my ($before, $after) = @ARGV; print "  CASE \"RC\"\r\n";
    print "$_ PRINT \"a line of the board\"\r\n" for 1 .. $before;
    print "    rpr\$ = \"\"\r\nnext\r\n";
    print "$_ PRINT \"another line\"\r\n" for 1 .. $after' "$2" "$3" >"$1"
}

# run_in DIR DRIVE DIRECTORY [RUNNER_OPTIONS]: AUTOEXEC.BAT runs RZPATCH.COM in DRIVE:DIRECTORY
# through the runner, the result in A:\RZRUN.DAT.
run_in() {
  fd_autoexec "$1" "$2:" "cd $3" "A:\\RZRUN.COM ${4:-}0 A:\\RZRUN.DAT A:\\RZPATCH.COM"
}

# result_of DIR: the runner's result, taken off the boot floppy (empty when there is none).
result_of() {
  rm -f "$1/RZRUN.DAT"
  mcopy -n -i "$1/boot.img" ::RZRUN.DAT "$1/RZRUN.DAT" 2>/dev/null || true
  [ -f "$1/RZRUN.DAT" ] && echo "$1/RZRUN.DAT"
}

# board_checks LABEL IMAGE DIRECTORY RESULT BOARD NEW_QV [TEMPORARY_MAY_STAY]: after the run on
# the disk IMAGE (an mtools image name) in DIRECTORY (as "::" or "::BOARD"): VBBS.BAS is BOARD;
# VBBS.QV is the old one or, after exit 0, NEW_QV; nothing else there; the vectors as before.
board_checks() {
  local label=$1 image=$2 directory=$3 result=$4 board=$5 new_qv=$6
  local out=$work/out.$label
  rm -rf "$out"
  mkdir -p "$out"
  mcopy -n -s -i "$image" "$directory/*" "$out/" 2>/dev/null || true
  local code
  code=$(exit_code "$result")
  check "$label: VBBS.BAS unchanged" same_file "$board" "$(find_ignoring_case "$out" VBBS.BAS)"
  if [ "$code" = 0 ]; then
    check "$label: VBBS.QV the complete new one" same_file "$new_qv" \
      "$(find_ignoring_case "$out" VBBS.QV)"
  else
    check "$label: VBBS.QV the old one" same_file "$work/old.qv" \
      "$(find_ignoring_case "$out" VBBS.QV)"
  fi
  local left
  left=$(cd "$out" && find . -mindepth 1 ! -iname VBBS.BAS ! -iname VBBS.QV ! -iname FILLER |
    if [ -n "${7:-}" ]; then grep -v '^./RZTMP000\.\$\$\$$' || true; else cat; fi | tr '\n' ' ')
  check "$label: nothing else left${left:+ (left: $left)}" test -z "$left"
  check "$label: the interrupt vectors as before" vectors_kept "$result"
}

# expect_report LABEL RESULT CODE TEXT: the exit code and the last words on the screen.
expect_report() {
  check "$1: exit $3 (got $(exit_code "$2"))" test "$(exit_code "$2")" = "$3"
  check "$1: \"$4\" on the screen" grep -aqF "$4" <(screen_rows "$2")
}

# show LABEL RESULT: the screen, when a check failed.
show() {
  [ $failed -eq 0 ] && return 0
  echo "$1, the screen:"
  screen_rows "$2" | sed '/^$/d'
}

board=$work/VBBS.BAS
case $kind in
write-protected)
  cp "$source/examples/VBBS.BAS" "$board"
  fd_prepare "$work/wp" "$com" "$runner" "$quit"
  fat_image "$work/wp/b.img" 1440
  mcopy -i "$work/wp/b.img" "$board" ::VBBS.BAS
  mcopy -i "$work/wp/b.img" "$work/old.qv" ::VBBS.QV
  touch "$work/wp/b.readonly"
  run_in "$work/wp" B '\'
  fd_boot "$work/wp" || failed=1
  result=$(result_of "$work/wp") || { echo "no result"; exit 1; }
  expect_report write-protected "$result" 150 "Runtime error 150 at creating VBBS.QV."
  board_checks write-protected "$work/wp/b.img" :: "$result" "$board" /dev/null
  show write-protected "$result"
  ;;
no-disk)
  # Started in a drive without a disk: VBBS.BAS cannot be opened, and no prompt waits for a key.
  fd_prepare "$work/empty" "$com" "$runner" "$quit"
  touch "$work/empty/b.empty"
  fd_autoexec "$work/empty" B: 'A:\RZRUN.COM 0 A:\RZRUN.DAT A:\RZPATCH.COM'
  fd_boot "$work/empty" || failed=1
  result=$(result_of "$work/empty") || { echo "no result"; exit 1; }
  check "empty drive: exit 1 (got $(exit_code "$result"))" test "$(exit_code "$result")" = 1
  check "empty drive: not found" grep -aq 'VBBS.BAS - Not Found!' <(screen_rows "$result")
  check "empty drive: the interrupt vectors as before" vectors_kept "$result"
  show "empty drive" "$result"
  # The disk taken out of the drive during the insertion pause, with enough of the board after
  # the trigger that the copy goes on reading and writing after the pause. FreeDOS reports a disk
  # gone from QEMU's drive as a general failure (0Ch), not as not ready (02h).
  big_board "$board" 100 20000
  fd_prepare "$work/out" "$com" "$runner" "$quit"
  fat_image "$work/out/b.img" 1440
  mcopy -i "$work/out/b.img" "$board" ::VBBS.BAS
  mcopy -i "$work/out/b.img" "$work/old.qv" ::VBBS.QV
  run_in "$work/out" B '\'
  # Half a second into the pause of 1.5 s, when the block has gone to DOS and the disk rests.
  take_the_disk_out() {
    screen_text_at "$1" 35 9 Found || return 1
    sleep 0.5
    fd_monitor 'eject -f floppy1'
  }
  # When the disk is gone at a call that has to walk the FAT, FreeDOS fails every sector of it
  # through int 24h ("Bad FAT I/O") before the call fails: under load that can take minutes.
  RZ_FREEDOS_SECONDS=${RZ_FREEDOS_SECONDS:-400} fd_boot "$work/out" take_the_disk_out || failed=1
  result=$(result_of "$work/out") || { echo "no result"; exit 1; }
  expect_report "disk taken out" "$result" 162 "Runtime error 162 at"
  # On the disk as it left the drive; the temporary created before cannot be removed from it.
  board_checks "disk taken out" "$work/out/b.img" :: "$result" "$board" /dev/null temporary
  show "disk taken out" "$result"
  ;;
full)
  big_board "$board" 10 2000
  linux_qv "$board" "$work/new.qv"
  size=$(stat -c %s "$work/new.qv")
  clusters=$(((size + 511) / 512))
  # Free bytes on the floppy (512-byte clusters): none, one cluster, half of the new file, one
  # cluster too few, just enough.
  frees=(0 512 $((clusters / 2 * 512)) $(((clusters - 1) * 512)) $((clusters * 512)))
  free_bytes() { mdir -i "$1" :: | sed -n 's/ bytes free//p' | tr -d ' '; }
  for free in "${frees[@]}"; do
    dir=$work/f$free
    fd_prepare "$dir" "$com" "$runner" "$quit"
    fat_image "$dir/b.img" 1440
    mcopy -i "$dir/b.img" "$board" ::VBBS.BAS
    mcopy -i "$dir/b.img" "$work/old.qv" ::VBBS.QV
    head -c $(($(free_bytes "$dir/b.img") - free)) /dev/zero >"$dir/FILLER"
    mcopy -i "$dir/b.img" "$dir/FILLER" ::FILLER
    [ "$(free_bytes "$dir/b.img")" = "$free" ] || { echo "not $free bytes free"; exit 1; }
    run_in "$dir" B '\'
  done
  # The FAT16 hard disk (2 KiB clusters) with room for half of the new file.
  dir=$work/hd
  fd_prepare "$dir" "$com" "$runner" "$quit"
  hd_image "$dir/c.img" 16
  mmd -i "$dir/c.img@@32256" ::BOARD
  mcopy -i "$dir/c.img@@32256" "$board" ::BOARD/VBBS.BAS
  mcopy -i "$dir/c.img@@32256" "$work/old.qv" ::BOARD/VBBS.QV
  head -c $(($(free_bytes "$dir/c.img@@32256") - size / 2)) /dev/zero >"$dir/FILLER"
  mcopy -i "$dir/c.img@@32256" "$dir/FILLER" ::FILLER
  run_in "$dir" C '\BOARD'
  for free in "${frees[@]}"; do fd_boot "$work/f$free" >"$work/f$free.log" 2>&1 & done
  fd_boot "$dir" >"$work/hd.log" 2>&1 &
  wait
  echo "the new VBBS.QV: $size bytes, $clusters clusters of a floppy"
  for free in "${frees[@]}" hd; do
    label=floppy-$free
    dir=$work/f$free image=$work/f$free/b.img directory=::
    if [ $free = hd ]; then
      label="hard disk" dir=$work/hd image=$work/hd/c.img@@32256 directory=::BOARD
    fi
    cat "$dir.log"
    result=$(result_of "$dir") || { echo "FAIL $label: no result"; failed=1; continue; }
    if [ $free != hd ] && [ "$free" -ge $((clusters * 512)) ]; then
      check "$label: exit 0 (got $(exit_code "$result"))" test "$(exit_code "$result")" = 0
    else
      expect_report "$label" "$result" 101 "Runtime error 101 at"
    fi
    board_checks "$label" "$image" "$directory" "$result" "$board" "$work/new.qv"
    show "$label" "$result"
  done
  ;;
break | typed-break-pause)
  # The keys from QEMU's keyboard: during the copy (a board of 5 MB whose trigger comes after
  # 100,000 lines) and during the insertion pause (the example board).
  big_board "$work/copy.bas" 100000 100
  cp "$source/examples/VBBS.BAS" "$work/pause.bas"
  mkdir "$work/linux"
  cp "$work/pause.bas" "$work/linux/VBBS.BAS"
  cp "$work/old.qv" "$work/linux/VBBS.QV"
  (
    cd "$work/linux"
    set +e
    "$model_dump" ../break.screen break >/dev/null 2>&1
    printf "\\$(printf %03o $?)" >>../break.screen
  )
  # Once the copy has gone on for a moment (the insert position's brackets shown, no notice
  # yet), or once the notice of the insertion shows.
  in_copy() {
    screen_text_at "$1" 30 9 '[' || return 1
    ! screen_text_at "$1" 35 9 Found || return 1
    sleep 0.3
    fd_monitor "sendkey $key"
  }
  in_pause() {
    screen_text_at "$1" 35 9 Found || return 1
    fd_monitor "sendkey $key"
  }
  cases=("ctrl-pause copy" "ctrl-pause pause" "ctrl-c copy")
  [ "$kind" = typed-break-pause ] && cases=("ctrl-c pause")
  for i in "${!cases[@]}"; do
    read -r key moment <<<"${cases[$i]}"
    dir=$work/k$i
    fd_prepare "$dir" "$com" "$runner" "$quit"
    hd_image "$dir/c.img" 16
    mcopy -i "$dir/c.img@@32256" "$work/$moment.bas" ::VBBS.BAS
    mcopy -i "$dir/c.img@@32256" "$work/old.qv" ::VBBS.QV
    run_in "$dir" C '\'
    (fd_boot "$dir" "in_$moment" >"$dir.log" 2>&1) &
  done
  wait
  for i in "${!cases[@]}"; do
    read -r key moment <<<"${cases[$i]}"
    dir=$work/k$i label="$key during the $moment"
    cat "$dir.log"
    result=$(result_of "$dir") || { echo "FAIL $label: no result"; failed=1; continue; }
    check "$label: exit 255 (got $(exit_code "$result"))" test "$(exit_code "$result")" = 255
    check "$label: ^C on the screen" grep -aq '\^C' <(screen_rows "$result")
    if [ "$moment" = copy ]; then
      check "$label: ended before the insertion" test -z "$(screen_rows "$result" | sed -n 11,14p)"
    else
      check "$label: the screen of the Linux build's model, cell for cell" \
        screen_diff "$work/break.screen" "$result"
    fi
    board_checks "$label" "$dir/c.img@@32256" :: "$result" "$work/$moment.bas" /dev/null
    show "$label" "$result"
  done
  ;;
files)
  cp "$source/examples/VBBS.BAS" "$board"
  linux_qv "$board" "$work/new.qv"
  # FILES=8 in CONFIG.SYS, all of DOS's files but n taken by the runner while RZPATCH.COM runs
  # (/Hn); or RZPATCH.COM's own table of handles full but for n (/Dn). With none VBBS.BAS cannot
  # be opened, with one VBBS.QV cannot be created, two are enough.
  cases=("/H1 4" "/H2 0" "/D0 1" "/D1 4" "/D2 0")
  for i in "${!cases[@]}"; do
    read -r option code <<<"${cases[$i]}"
    dir=$work/files$i
    fd_prepare "$dir" "$com" "$runner" "$quit" 8
    hd_image "$dir/c.img" 16
    mcopy -i "$dir/c.img@@32256" "$board" ::VBBS.BAS
    mcopy -i "$dir/c.img@@32256" "$work/old.qv" ::VBBS.QV
    run_in "$dir" C '\' "$option "
    fd_boot "$dir" >"$dir.log" 2>&1 &
  done
  wait
  for i in "${!cases[@]}"; do
    read -r option code <<<"${cases[$i]}"
    dir=$work/files$i label="${option:2} free $([ "${option:1:1}" = H ] && echo "of DOS's files" || echo handles)"
    cat "$dir.log"
    result=$(result_of "$dir") || { echo "FAIL $label: no result"; failed=1; continue; }
    case $code in
    1)
      check "$label: exit 1 (got $(exit_code "$result"))" test "$(exit_code "$result")" = 1
      check "$label: not found" grep -aq 'VBBS.BAS - Not Found!' <(screen_rows "$result")
      ;;
    4) expect_report "$label" "$result" 4 "Runtime error 004 at creating VBBS.QV." ;;
    0) check "$label: exit 0 (got $(exit_code "$result"))" test "$(exit_code "$result")" = 0 ;;
    esac
    board_checks "$label" "$dir/c.img@@32256" :: "$result" "$board" "$work/new.qv"
    show "$label" "$result"
  done
  ;;
memory)
  cp "$source/examples/VBBS.BAS" "$board"
  fd_prepare "$work/mem" "$com" "$runner" "$quit"
  fat_image "$work/mem/b.img" 1440
  mcopy -i "$work/mem/b.img" "$board" ::VBBS.BAS
  mcopy -i "$work/mem/b.img" "$work/old.qv" ::VBBS.QV
  # A free block that holds the file but not its data and stack: 52 KiB.
  run_in "$work/mem" B '\' '/M0D00 '
  fd_boot "$work/mem" || failed=1
  result=$(result_of "$work/mem") || { echo "no result"; exit 1; }
  expect_report memory "$result" 8 "Not enough memory."
  board_checks memory "$work/mem/b.img" :: "$result" "$board" /dev/null
  show memory "$result"
  ;;
*)
  echo "no such kind: $kind"
  exit 2
  ;;
esac
exit $failed
