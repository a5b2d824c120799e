#!/usr/bin/env bash
# RZPATCH.COM's own DOS behaviour in DOSBox, each kind its own DOSBox session (the first
# argument), the board the example's unless said otherwise:
# "seams", faults DOSBox cannot make, raised by RZRUN.COM's DOS hook: the attribute query just
# before the old VBBS.QV is deleted, the commit, and the read-back's open each failing (a disk
# fault or a plain DOS error) end with that number at closing, the old VBBS.QV and no temporary;
# and entries that hold temporary names (directories, a file of the user's) are passed over;
# "typed", a Ctrl-C typed between two other keys, before the start, during the copy and during
# the pause, ends the run with ^C and 255 and takes out just that key;
# "pause", the insertion pause by the timer chip, the notice on the screen all along, and the
# temporary's name in the directory meanwhile;
# "modes", a start in graphics mode 13h and in monochrome mode 7 ends in 80x25 colour text with
# the screen of the Linux build's model;
# "environment", NO_COLOR in the DOS environment: set, light grey on black; unset, or only
# names and values that resemble it, the colours.
# Arguments: the kind, RZPATCH.COM, RZRUN.COM, the Linux rzpatch, rzpatch_model_dump, the source.
set -euo pipefail
kind=$1 com=$2 runner=$3 model_dump=$5 source=$6
here=$(dirname "$0")
. "$here/dosbox_lib.sh"
require_tool dosbox dosbox

work=$(mktemp -d "${TMPDIR:-/tmp}/rzpatch-dos-$kind.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/c" "$work/linux"
cp "$com" "$work/c/RZPATCH.COM"
cp "$runner" "$work/c/RZRUN.COM"
printf 'old VBBS.QV\r\n' >"$work/old.qv"
failed=0
# no_temporary DIR: no file left beside the board's own, whatever its name.
no_temporary() {
  [ -z "$(find "$1" -type f ! -name VBBS.BAS ! -name VBBS.QV ! -name RZRUN.DAT)" ]
}
# board DIR: the example board and an old VBBS.QV in C:\DIR.
board() {
  mkdir "$work/c/$1"
  cp "$source/examples/VBBS.BAS" "$work/c/$1/VBBS.BAS"
  cp "$work/old.qv" "$work/c/$1/VBBS.QV"
}
# linux_screen NAME [MODEL OPTIONS]: the Linux build's model of the example board's run, with its
# exit code, as $work/NAME.screen; the VBBS.QV it wrote as $work/linux/VBBS.QV.
linux_screen() {
  local name=$1
  shift
  rm -rf "$work/linux" && mkdir "$work/linux"
  cp "$source/examples/VBBS.BAS" "$work/linux/"
  (
    cd "$work/linux"
    set +e
    "$model_dump" "../$name.screen" "$@" >/dev/null 2>&1
    printf "\\$(printf %03o $?)" >>"../$name.screen"
  )
}
report_is() { grep -q "$2" <(screen_rows "$1"); }

case $kind in
seams)
  # DIR, RZRUN.COM's fault, the exit code and report expected.
  cases=(
    "ATTRDISK /F43,2,152 152"
    "ATTRDENY /F43,2,005 5"
    "COMMITDK /F68,1,152 152"
    "COMMITDN /F68,1,005 5"
    "REOPEN /F3D,2,152 152"
    "REREAD /F3F,3,152 152"
    # The read-back's fault asked again and again, as FreeDOS does when a floppy is taken out
    # during a write: the call still ends, with the fault.
    "STORM /R/F3F,3,162 162"
  )
  commands=()
  for entry in "${cases[@]}"; do
    read -r dir fault _ <<<"$entry"
    board "$dir"
    commands+=("cd \\$dir" "C:\\RZRUN.COM $fault 0 RZRUN.DAT C:\\RZPATCH.COM")
  done
  # Entries holding temporary names: a directory; two directories and a file of the user's.
  board TMPDIR
  mkdir "$work/c/TMPDIR/RZTMP000.\$\$\$"
  board TMPMANY
  mkdir "$work/c/TMPMANY/RZTMP000.\$\$\$" "$work/c/TMPMANY/RZTMP001.\$\$\$"
  printf "the user's own file\r\n" >"$work/c/TMPMANY/RZTMP002.\$\$\$"
  cp "$work/c/TMPMANY/RZTMP002.\$\$\$" "$work/users.file"
  for dir in TMPDIR TMPMANY; do
    commands+=("cd \\$dir" "C:\\RZRUN.COM 0 RZRUN.DAT C:\\RZPATCH.COM")
  done
  # The read-back brings one wrong bit, in the same number of bytes: 101 at closing. (VBBS.BAS
  # takes the first read, and the second finds its end.)
  board WRONGBIT
  commands+=('cd \WRONGBIT' 'C:\RZRUN.COM /F3F,3,000 0 RZRUN.DAT C:\RZPATCH.COM')
  linux_screen done
  dosbox_run "$work/c" "${commands[@]}"
  for entry in "${cases[@]}"; do
    read -r dir fault code <<<"$entry"
    result=$work/c/$dir/RZRUN.DAT
    check "$dir ($fault): the fault was raised once" test "$(faults_raised "$result")" = 1
    check "$dir: exit $code (got $(exit_code "$result"))" test "$(exit_code "$result")" = "$code"
    check "$dir: the report on the screen" \
      report_is "$result" "Runtime error $(printf %03d "$code") at closing VBBS\\.QV\\.\$"
    check "$dir: VBBS.QV unchanged" same_file "$work/old.qv" "$work/c/$dir/VBBS.QV"
    check "$dir: no temporary left" no_temporary "$work/c/$dir"
  done
  result=$work/c/WRONGBIT/RZRUN.DAT
  check "WRONGBIT: the bit was flipped once" test "$(faults_raised "$result")" = 1
  check "WRONGBIT: exit 101 (got $(exit_code "$result"))" test "$(exit_code "$result")" = 101
  check "WRONGBIT: the report on the screen" \
    report_is "$result" 'Runtime error 101 at closing VBBS\.QV\.$'
  check "WRONGBIT: VBBS.QV unchanged" same_file "$work/old.qv" "$work/c/WRONGBIT/VBBS.QV"
  check "WRONGBIT: no temporary left" no_temporary "$work/c/WRONGBIT"
  for dir in TMPDIR TMPMANY; do
    result=$work/c/$dir/RZRUN.DAT
    check "$dir: the screen of the Linux build's model, exit 0" \
      screen_diff "$work/done.screen" "$result"
    check "$dir: the new VBBS.QV" same_file "$work/linux/VBBS.QV" "$work/c/$dir/VBBS.QV"
    check "$dir: the directory RZTMP000.\$\$\$ still there" test -d "$work/c/$dir/RZTMP000.\$\$\$"
  done
  check "TMPMANY: the directory RZTMP001.\$\$\$ still there" test -d "$work/c/TMPMANY/RZTMP001.\$\$\$"
  check "TMPMANY: the user's RZTMP002.\$\$\$ unchanged" \
    same_file "$work/users.file" "$work/c/TMPMANY/RZTMP002.\$\$\$"
  check "TMPMANY: no other file" \
    test "$(cd "$work/c/TMPMANY" && find . -type f | sort | xargs)" = \
    "./RZRUN.DAT ./RZTMP002.\$\$\$ ./VBBS.BAS ./VBBS.QV"
  ;;
typed)
  # "a", Ctrl-C, "b" typed before the start, 4 ticks into the insertion pause, and 1 tick after
  # the copy of a board of 6 MB without a trigger has begun.
  board START
  board PAUSE
  mkdir "$work/c/COPY"
  perl -e 'print "10 PRINT \"a line of a big board\"\r\n" x 200000' >"$work/c/COPY/VBBS.BAS"
  cp "$work/old.qv" "$work/c/COPY/VBBS.QV"
  linux_screen break break
  dosbox_run "$work/c" 'cd \START' 'C:\RZRUN.COM /K 0 RZRUN.DAT C:\RZPATCH.COM' \
    'cd \PAUSE' 'C:\RZRUN.COM /K 4 RZRUN.DAT C:\RZPATCH.COM' \
    'cd \COPY' 'C:\RZRUN.COM /K /S 1 RZRUN.DAT C:\RZPATCH.COM'
  for dir in START PAUSE COPY; do
    result=$work/c/$dir/RZRUN.DAT
    check "$dir: exit 255 (got $(exit_code "$result"))" test "$(exit_code "$result")" = 255
    check "$dir: ^C on the screen" grep -q '\^C' <(screen_rows "$result")
    check "$dir: the keys around the Ctrl-C still waiting (got $(keys_left "$result"))" \
      test "$(keys_left "$result")" = "1e61 3062"
    check "$dir: VBBS.QV unchanged" same_file "$work/old.qv" "$work/c/$dir/VBBS.QV"
    check "$dir: no temporary left" no_temporary "$work/c/$dir"
  done
  check "PAUSE: the screen of the Linux build's model, cell for cell" \
    screen_diff "$work/break.screen" "$work/c/PAUSE/RZRUN.DAT"
  check "START: broken off before the copy" \
    test -z "$(screen_rows "$work/c/START/RZRUN.DAT" | grep 'Searching Insert' || true)"
  check "COPY: broken off during the copy" \
    test -z "$(screen_rows "$work/c/COPY/RZRUN.DAT" | grep 'Copy VBBS.QV' || true)"
  ;;
pause)
  # The pause of 1,500 ms: asked of the BIOS, and measured from its start to its end by the
  # timer chip, from 3 % short to 1 % long: DOSBox's BIOS counts its 1,024 Hz clock as 1,000 Hz
  # and waits about 1,465 ms; a pause of 1,440 ms asked would wait about 1,406 ms.
  board PLAIN
  board TAKEN
  printf "the user's own file\r\n" >"$work/c/TAKEN/RZTMP000.\$\$\$"
  dosbox_run "$work/c" 'cd \PLAIN' 'C:\RZRUN.COM /P 0 RZRUN.DAT C:\RZPATCH.COM' \
    'cd \TAKEN' 'C:\RZRUN.COM /P 0 RZRUN.DAT C:\RZPATCH.COM'
  for dir in PLAIN TAKEN; do
    result=$work/c/$dir/RZRUN.DAT
    check "$dir: exit 0 (got $(exit_code "$result"))" test "$(exit_code "$result")" = 0
    check "$dir: one BIOS wait (got $(waits_seen "$result"))" test "$(waits_seen "$result")" = 1
    check "$dir: 1,500,000 us asked (got $(wait_asked "$result"))" \
      test "$(wait_asked "$result")" = 1500000
    length=$(wait_length_us "$result")
    check "$dir: the pause 1,455 ms to 1,515 ms by the timer chip (got $length us)" \
      test "$length" -ge 1455000 -a "$length" -lt 1515000
    check "$dir: the notice on the screen at the start and at the end of the pause" \
      test "$(notice_at_wait "$result")" = 11
  done
  names=$(temporaries_at_wait "$work/c/PLAIN/RZRUN.DAT")
  check "PLAIN: the temporary RZTMP000.\$\$\$ during the pause (got $names)" \
    test "$names" = 'RZTMP000.$$$'
  names=$(temporaries_at_wait "$work/c/TAKEN/RZRUN.DAT" | tr ' ' '\n' | sort | xargs)
  check "TAKEN: the user's RZTMP000.\$\$\$ and the temporary RZTMP001.\$\$\$ (got $names)" \
    test "$names" = 'RZTMP000.$$$ RZTMP001.$$$'
  ;;
modes)
  linux_screen done
  board MODE13
  board MODE7
  dosbox_run "$work/c" 'cd \MODE13' 'C:\RZRUN.COM /V13 0 RZRUN.DAT C:\RZPATCH.COM' \
    'cd \MODE7' 'C:\RZRUN.COM /V07 0 RZRUN.DAT C:\RZPATCH.COM'
  for dir in MODE13 MODE7; do
    result=$work/c/$dir/RZRUN.DAT
    check "$dir: ends in mode 3, 80x25 colour text (got $(mode_after "$result"))" \
      test "$(mode_after "$result")" = 3
    check "$dir: the screen of the Linux build's model, cell for cell, exit 0" \
      screen_diff "$work/done.screen" "$result"
    check "$dir: the new VBBS.QV" same_file "$work/linux/VBBS.QV" "$work/c/$dir/VBBS.QV"
  done
  ;;
environment)
  linux_screen done
  # Without colours: the same glyphs, every attribute light grey on black (07h).
  perl -e 'local $/; my $s = <STDIN>; for my $i (0 .. 1999) { substr($s, 2 * $i + 1, 1) = "\x07" }
    print $s' <"$work/done.screen" >"$work/grey.screen"
  # DIR, the SET commands before the run (undone after it), the screen expected.
  cases=(
    "SET1 NO_COLOR=1 grey"
    "MIDDLE NO_COLOR=1,RZA=1,RZB=2 grey"
    "UNSET - done"
    "LONGER NO_COLORS=1 done"
    "SHORTER NO_COLO=1 done"
    "PREFIXED XNO_COLOR=1 done"
    "INVALUE RZV=NO_COLOR=1 done"
  )
  commands=()
  for entry in "${cases[@]}"; do
    read -r dir sets _ <<<"$entry"
    board "$dir"
    commands+=("cd \\$dir")
    [ "$sets" = - ] || for set in ${sets//,/ }; do commands+=("set $set"); done
    commands+=("C:\\RZRUN.COM 0 RZRUN.DAT C:\\RZPATCH.COM")
    [ "$sets" = - ] || for set in ${sets//,/ }; do commands+=("set ${set%%=*}="); done
  done
  dosbox_run "$work/c" "${commands[@]}"
  for entry in "${cases[@]}"; do
    read -r dir sets screen <<<"$entry"
    check "$dir ($sets): the $screen screen, cell for cell" \
      screen_diff "$work/$screen.screen" "$work/c/$dir/RZRUN.DAT"
  done
  ;;
esac
exit $failed
