# Shared by the DOSBox tests (sourced): DOSBox headless on a generated configuration, and the
# comparison of two screens in the layout of RZRUN.DAT.

# dosbox_run DRIVE_DIR COMMANDS...: mounts DRIVE_DIR as C:, runs the DOS commands there in one
# session and exits. The session's own output goes to DRIVE_DIR/../dosbox.log.
dosbox_run() {
  local drive=$1
  shift
  local config
  config="$(dirname "$drive")/dosbox.conf"
  {
    printf '[sdl]\noutput=surface\n[dosbox]\nmachine=svga_s3\nmemsize=4\n'
    printf '[cpu]\ncore=dynamic\ncycles=max\n[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n'
    printf '[dos]\nkeyboardlayout=none\n[autoexec]\n'
    printf 'mount c "%s"\nc:\n' "$drive"
    printf '%s\n' "$@"
    printf 'exit\n'
  } >"$config"
  # A private home: DOSBox writes its own configuration file there.
  HOME="$(dirname "$drive")" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    timeout 300 dosbox -conf "$config" -exit >"$(dirname "$drive")/dosbox.log" 2>&1
}

# screen_diff EXPECTED ACTUAL: silent when equal; else names the first cells that differ
# (column, row, glyph and attribute on each side), the cursor or the exit code.
screen_diff() {
  cmp -s "$1" "$2" && return 0
  cmp -l "$1" "$2" 2>&1 | head -8 | while read -r offset expected actual; do
    if [ "$offset" = "cmp:" ]; then
      echo "  $expected $actual"
      continue
    fi
    local at=$((offset - 1))
    if [ $at -lt 4000 ]; then
      local cell=$((at / 2)) what=glyph
      [ $((at % 2)) -eq 1 ] && what=attribute
      printf '  cell (%d,%d) %s: Linux %03o, DOS %03o\n' $((cell % 80 + 1)) $((cell / 80 + 1)) \
        $what "0$expected" "0$actual"
    elif [ $at -eq 4000 ]; then
      printf '  cursor column: Linux %d, DOS %d\n' "0$expected" "0$actual"
    elif [ $at -eq 4001 ]; then
      printf '  cursor row: Linux %d, DOS %d\n' "0$expected" "0$actual"
    else
      printf '  exit code: Linux %d, DOS %d\n' "0$expected" "0$actual"
    fi
  done
  return 1
}
