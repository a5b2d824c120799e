#!/usr/bin/env bash
# RZPATCH.COM in DOSBox against the Linux build, case by case in one DOSBox session: the same
# VBBS.QV byte for byte (or none on both), the same exit code, and the same screen cell for cell
# with the same cursor (the Linux side's screen model, dumped at every change).
# Arguments: RZPATCH.COM, RZRUN.COM, the Linux rzpatch, rzpatch_model_dump, the source dir.
set -euo pipefail
com=$1 runner=$2 linux=$3 model_dump=$4 source=$5
here=$(dirname "$0")
. "$here/dosbox_lib.sh"
. "$here/board_cases.sh"
. "$here/table_lib.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/rzpatch-dos-e2e.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/c"
cp "$com" "$work/c/RZPATCH.COM"
cp "$runner" "$work/c/RZRUN.COM"

commands=()
for i in "${!table_cases[@]}"; do
  dir=$(table_dir "$i")
  mkdir "$work/c/$dir"
  (cd "$work/c/$dir" && "case_${table_cases[$i]}" "$source")
  commands+=("cd \\$dir" "C:\\RZRUN.COM ${runner_options[${table_cases[$i]}]:-}0 RZRUN.DAT C:\\RZPATCH.COM")
done
table_linux "$work" "$linux" "$model_dump" "$source" "${!table_cases[@]}"

started=$(date +%s%N)
dosbox_run "$work/c" "${commands[@]}"
echo "DOSBox session: $((($(date +%s%N) - started) / 1000000)) ms for ${#table_cases[@]} cases"

failed=0
for i in "${!table_cases[@]}"; do
  dir=$(table_dir "$i")
  result=$work/c/$dir/RZRUN.DAT
  if report=$(table_compare "$work/linux/$dir" "$work/c/$dir" "$result"); then
    echo "ok   $dir ${table_cases[$i]} (exit $(exit_code "$result"))"
  else
    failed=1
    echo "FAIL $dir ${table_cases[$i]}"
    echo "$report"
  fi
done
exit $failed
