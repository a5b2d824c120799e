# The end-to-end table's two sides (sourced, after dosbox_lib.sh and board_cases.sh): the boards
# of the cases, the Linux build's run of each with its screen model, and the comparison of a DOS
# run's directory with it.

# table_cases: the cases of the table, in order.
table_cases=(realistic two_triggers empty ctrl_z_first lf_only cr_only long_lines binary_noise
  existing_qv hundred_thousand lower_case missing_bas qv_is_directory start_attribute
  temporary_name_taken patched_example patched_across_buffer)
# A screen left blinking yellow on blue: the run clears it in yellow on blue, blink cleared.
declare -A runner_options=([start_attribute]="/A9E ")
declare -A dump_options=([start_attribute]="attribute 9E")

# table_dir N: the directory name of the Nth case (from 0).
table_dir() { printf 'E%02d' $(($1 + 1)); }

# table_linux WORK LINUX MODEL_DUMP SOURCE CASE...: the boards in WORK/linux/<dir>, each run by
# the Linux build (exit code in <dir>.exit) and by the model dump (the screen in <dir>.screen),
# every case at once (each insertion pauses for 1.5 s). The cases are given as indexes.
table_linux() {
  local work=$1 linux=$2 model_dump=$3 source=$4 i dir
  shift 4
  mkdir -p "$work/linux"
  for i in "$@"; do
    dir=$(table_dir "$i")
    mkdir "$work/linux/$dir"
    (cd "$work/linux/$dir" && "case_${table_cases[$i]}" "$source")
    mkdir "$work/linux/$dir.model"
    cp -r "$work/linux/$dir/." "$work/linux/$dir.model/"
  done
  for i in "$@"; do
    dir=$(table_dir "$i")
    (
      cd "$work/linux/$dir"
      set +e
      "$linux" >/dev/null 2>&1
      echo $? >../$dir.exit
      cd "../$dir.model"
      # shellcheck disable=SC2086
      "$model_dump" ../$dir.screen ${dump_options[${table_cases[$i]}]:-} >/dev/null 2>&1
      printf "\\$(printf %03o $?)" >>../$dir.screen
    ) &
  done
  wait
}

# table_compare LINUX_DIR DOS_DIR RESULT: the DOS run of a case against the Linux one: exit code,
# screen, VBBS.QV (or none on both) and every other file of the board, no temporary left. Prints
# the differences; returns 1 when there are any.
table_compare() {
  local linux_dir=$1 dos_dir=$2 dos_result=$3 problems=() dos_exit linux_exit diff_text
  if [ ! -f "$dos_result" ]; then
    problems+=("RZRUN.DAT missing: the run did not come back")
  else
    dos_exit=$(exit_code "$dos_result")
    linux_exit=$(cat "$linux_dir.exit")
    [ "$dos_exit" = "$linux_exit" ] || problems+=("exit code: Linux $linux_exit, DOS $dos_exit")
    diff_text=$(screen_diff "$linux_dir.screen" "$dos_result") ||
      problems+=("screen differs:"$'\n'"$diff_text")
  fi
  local linux_qv dos_qv
  linux_qv=$(find_ignoring_case "$linux_dir" VBBS.QV)
  dos_qv=$(find_ignoring_case "$dos_dir" VBBS.QV)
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
  others() { (cd "$1" && find . -type f ! -iname VBBS.QV ! -iname RZRUN.DAT | sort -f); }
  if [ "$(others "$linux_dir" | tr a-z A-Z)" != "$(others "$dos_dir" | tr a-z A-Z)" ]; then
    problems+=("other files differ: Linux" "$(others "$linux_dir")" "DOS" "$(others "$dos_dir")")
  else
    local file
    while read -r file; do
      cmp -s "$linux_dir/$file" "$(find_ignoring_case "$dos_dir" "$(basename "$file")")" ||
        problems+=("$file changed")
    done < <(others "$linux_dir")
  fi
  [ ${#problems[@]} -eq 0 ] && return 0
  printf '  %s\n' "${problems[@]}"
  return 1
}
