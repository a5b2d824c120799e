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

work=$(mktemp -d "${TMPDIR:-/tmp}/rzpatch-dos-e2e.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/c" "$work/linux"
cp "$com" "$work/c/RZPATCH.COM"
cp "$runner" "$work/c/RZRUN.COM"

cases=(realistic two_triggers empty ctrl_z_first lf_only cr_only long_lines binary_noise
  existing_qv hundred_thousand lower_case missing_bas qv_is_directory start_attribute
  temporary_name_taken patched_example patched_across_buffer)
# A screen left blinking yellow on blue: the run clears it in yellow on blue, blink cleared.
declare -A runner_options=([start_attribute]="/A9E ")
declare -A dump_options=([start_attribute]="attribute 9E")
commands=()
for i in "${!cases[@]}"; do
  dir=$(printf 'E%02d' $((i + 1)))
  for side in c linux; do
    mkdir "$work/$side/$dir"
    (cd "$work/$side/$dir" && "case_${cases[$i]}" "$source")
  done
  mkdir "$work/linux/$dir.model"
  cp -r "$work/linux/$dir/." "$work/linux/$dir.model/"
  commands+=("cd \\$dir" "C:\\RZRUN.COM ${runner_options[${cases[$i]}]:-}0 RZRUN.DAT C:\\RZPATCH.COM")
done

# The Linux side, every case at once (each insertion pauses for 1.5 s).
for i in "${!cases[@]}"; do
  dir=$(printf 'E%02d' $((i + 1)))
  (
    cd "$work/linux/$dir"
    set +e
    "$linux" >/dev/null 2>&1
    echo $? >../$dir.exit
    cd "../$dir.model"
    # shellcheck disable=SC2086
    "$model_dump" ../$dir.screen ${dump_options[${cases[$i]}]:-} >/dev/null 2>&1
    printf "\\$(printf %03o $?)" >>../$dir.screen
  ) &
done
wait

started=$(date +%s%N)
dosbox_run "$work/c" "${commands[@]}"
echo "DOSBox session: $((($(date +%s%N) - started) / 1000000)) ms for ${#cases[@]} cases"

failed=0
for i in "${!cases[@]}"; do
  dir=$(printf 'E%02d' $((i + 1)))
  name=${cases[$i]}
  problems=()
  dos_result="$work/c/$dir/RZRUN.DAT"
  if [ ! -f "$dos_result" ]; then
    problems+=("RZRUN.DAT missing: the run did not come back")
  else
    dos_exit=$(exit_code "$dos_result")
    linux_exit=$(cat "$work/linux/$dir.exit")
    [ "$dos_exit" = "$linux_exit" ] || problems+=("exit code: Linux $linux_exit, DOS $dos_exit")
    diff_text=$(screen_diff "$work/linux/$dir.screen" "$dos_result") ||
      problems+=("screen differs:"$'\n'"$diff_text")
  fi
  linux_qv=$(find_ignoring_case "$work/linux/$dir" VBBS.QV)
  dos_qv=$(find_ignoring_case "$work/c/$dir" VBBS.QV)
  if [ -n "$linux_qv" ] && [ -f "$linux_qv" ]; then
    if [ -z "$dos_qv" ] || [ ! -f "$dos_qv" ]; then
      problems+=("VBBS.QV: written on Linux, not on DOS")
    elif ! cmp -s "$linux_qv" "$dos_qv"; then
      problems+=("VBBS.QV differs: $(cmp "$linux_qv" "$dos_qv" 2>&1 || true)")
    fi
  elif [ -n "$dos_qv" ] && [ -f "$dos_qv" ]; then
    problems+=("VBBS.QV: written on DOS, not on Linux")
  fi
  # Every other file as before: VBBS.BAS, a user's files, and no temporary left.
  others() { (cd "$1" && find . -type f ! -iname VBBS.QV ! -name RZRUN.DAT | sort -f); }
  if [ "$(others "$work/linux/$dir" | tr a-z A-Z)" != "$(others "$work/c/$dir" | tr a-z A-Z)" ]; then
    problems+=("other files differ: Linux" "$(others "$work/linux/$dir")" "DOS" "$(others "$work/c/$dir")")
  else
    while read -r file; do
      cmp -s "$work/linux/$dir/$file" "$(find_ignoring_case "$work/c/$dir" "$(basename "$file")")" ||
        problems+=("$file changed")
    done < <(others "$work/linux/$dir")
  fi
  if [ ${#problems[@]} -eq 0 ]; then
    echo "ok   $dir $name (exit ${dos_exit})"
  else
    failed=1
    echo "FAIL $dir $name"
    printf '  %s\n' "${problems[@]}"
  fi
done
exit $failed
