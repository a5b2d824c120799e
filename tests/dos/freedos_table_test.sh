#!/usr/bin/env bash
# RZPATCH.COM on a DOS kernel (FreeDOS in QEMU) against the Linux build: the end-to-end table on
# a FAT16 hard disk (C:, where the boards larger than a floppy fit) and, in a second QEMU at the
# same time, on a FAT12 floppy in the second drive (B:). Each case as in DOSBox: the same VBBS.QV
# byte for byte (or none on both), exit code and screen cell for cell; every other file as
# before, no temporary left; and the interrupt vectors as they were before the run.
# Arguments: RZPATCH.COM, RZRUN.COM, QEXIT.COM, the Linux rzpatch, rzpatch_model_dump, the source.
set -euo pipefail
com=$1 runner=$2 quit=$3 linux=$4 model_dump=$5 source=$6
here=$(dirname "$0")
. "$here/dosbox_lib.sh"
. "$here/freedos_lib.sh"
. "$here/board_cases.sh"
. "$here/table_lib.sh"
require_freedos

work=$(mktemp -d "${TMPDIR:-/tmp}/rzpatch-freedos-table.XXXXXX")
trap 'rm -rf "$work"' EXIT

# drive_run NAME DRIVE IMAGE_FILE MTOOLS_SUFFIX CASE...: the cases' boards on the disk, run there
# in one boot, then the disk's directories taken out into WORK/NAME/out.
drive_run() {
  local name=$1 drive=$2 image=$work/$1/$3 at=$4 i dir
  local commands=("$drive:")
  shift 4
  fd_prepare "$work/$name" "$com" "$runner" "$quit"
  mkdir "$work/$name/boards" "$work/$name/out"
  for i in "$@"; do
    dir=$(table_dir "$i")
    mkdir "$work/$name/boards/$dir"
    (cd "$work/$name/boards/$dir" && "case_${table_cases[$i]}" "$source")
    mcopy -s -i "$image$at" "$work/$name/boards/$dir" ::
    commands+=("cd \\$dir" "A:\\RZRUN.COM ${runner_options[${table_cases[$i]}]:-}0 RZRUN.DAT A:\\RZPATCH.COM")
  done
  fd_autoexec "$work/$name" "${commands[@]}"
  local started
  started=$(date +%s%N)
  fd_boot "$work/$name" || return 1
  echo "$name: $((($(date +%s%N) - started) / 1000000)) ms in QEMU for $# cases"
  for i in "$@"; do
    mcopy -s -i "$image$at" "::$(table_dir "$i")" "$work/$name/out/"
  done
}

all=("${!table_cases[@]}")
on_floppy=()
for i in "${!table_cases[@]}"; do
  [ "${table_cases[$i]}" = hundred_thousand ] || on_floppy+=("$i")
done

mkdir "$work/hd" "$work/floppy"
hd_image "$work/hd/c.img" 16
fat_image "$work/floppy/b.img" 1440
table_linux "$work" "$linux" "$model_dump" "$source" "${all[@]}" &
drive_run hd C c.img @@32256 "${all[@]}" >"$work/hd.log" 2>&1 &
hd=$!
drive_run floppy B b.img "" "${on_floppy[@]}" >"$work/floppy.log" 2>&1 &
floppy=$!
failed=0
wait $hd || failed=1
wait $floppy || failed=1
wait
cat "$work/hd.log" "$work/floppy.log"
[ $failed -eq 0 ] || exit 1

report_cases() {
  local name=$1 i dir result report
  shift
  for i in "$@"; do
    dir=$(table_dir "$i")
    result=$(find_ignoring_case "$work/$name/out/$dir" RZRUN.DAT)
    report=$(table_compare "$work/linux/$dir" "$work/$name/out/$dir" "${result:-missing}") || true
    if [ -n "$result" ] && ! vectors=$(vectors_kept "$result"); then
      [ -z "$report" ] || report+=$'\n'
      report+="  interrupt vectors changed:"$'\n'"$vectors"
    fi
    if [ -z "$report" ]; then
      echo "ok   $name $dir ${table_cases[$i]} (exit $(exit_code "$result"))"
    else
      failed=1
      echo "FAIL $name $dir ${table_cases[$i]}"
      echo "$report"
    fi
  done
}
report_cases hd "${all[@]}"
report_cases floppy "${on_floppy[@]}"
exit $failed
