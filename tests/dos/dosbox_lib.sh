# Shared by the DOSBox tests (sourced): DOSBox headless on a generated configuration, and the
# comparison of two screens in the layout of RZRUN.DAT.

# result_offset NAME: where RZRUN.DAT holds NAME, as tests/dos/run_result.h says.
run_result_header="$(dirname "${BASH_SOURCE[0]}")/run_result.h"
result_offset() {
  local offset
  offset=$(sed -n "s/^constexpr unsigned $1 = \([0-9]*\);.*/\1/p" "$run_result_header")
  [ -n "$offset" ] || { echo "no $1 in $run_result_header" >&2; return 1; }
  echo "$offset"
}
result_column=$(result_offset RunResultCursorColumn)
result_row=$(result_offset RunResultCursorRow)
result_exit=$(result_offset RunResultExitCode)
result_counts=$(result_offset RunResultCounts)
result_vectors=$(result_offset RunResultVectorsBefore)
runner_extra_base=$(result_offset RunResultExtra)

# dosbox_run DRIVE_DIR COMMANDS...: mounts DRIVE_DIR as C:, runs the DOS commands there in one
# session and exits. The session's own output goes to DRIVE_DIR/../dosbox.log. DOSBOX_CPU, if
# set, replaces the [cpu] section's lines (default: the fastest, "core=dynamic cycles=max"),
# one setting a word with "_" for a blank: "core=normal cputype=386_slow cycles=fixed_3000".
dosbox_run() {
  require_tool dosbox dosbox
  local drive=$1
  shift
  local config
  config="$(dirname "$drive")/dosbox.conf"
  {
    printf '[sdl]\noutput=surface\n[dosbox]\nmachine=svga_s3\nmemsize=4\n'
    printf '[cpu]\n'
    local setting
    for setting in ${DOSBOX_CPU:-core=dynamic cycles=max}; do
      case $setting in cycles=*) setting=${setting//_/ } ;; esac
      printf '%s\n' "$setting"
    done
    printf '[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n'
    printf '[dos]\nkeyboardlayout=none\n[autoexec]\n'
    printf 'mount c "%s"\nc:\n' "$drive"
    printf '%s\n' "$@"
    printf 'exit\n'
  } >"$config"
  # A private home: DOSBox writes its own configuration file there.
  HOME="$(dirname "$drive")" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    timeout "${DOSBOX_TIMEOUT:-300}" dosbox -conf "$config" -exit >"$(dirname "$drive")/dosbox.log" 2>&1
}

# too_little_memory PROGRAM: RZRUN.COM's /M option for a free block that holds the program
# segment prefix and the program's file, a KiB to spare, but not the zeroed data and the stack
# behind them.
too_little_memory() {
  printf '/M%04X' $(((256 + $(stat -c %s "$1") + 15) / 16 + 64))
}

# screen_diff EXPECTED ACTUAL: compares screen, cursor and exit code (the bytes up to the run's
# length); silent when equal; else names the first cells that differ (column, row, glyph and
# attribute on each side), the cursor or the exit code.
screen_diff() {
  cmp -s -n "$result_counts" "$1" "$2" && return 0
  cmp -l -n "$result_counts" "$1" "$2" 2>&1 | head -8 | while read -r offset expected actual; do
    if [ "$offset" = "cmp:" ]; then
      echo "  $expected $actual"
      continue
    fi
    local at=$((offset - 1))
    if [ $at -lt "$result_column" ]; then
      local cell=$((at / 2)) what=glyph
      [ $((at % 2)) -eq 1 ] && what=attribute
      printf '  cell (%d,%d) %s: Linux %03o, DOS %03o\n' $((cell % 80 + 1)) $((cell / 80 + 1)) \
        $what "0$expected" "0$actual"
    elif [ $at -eq "$result_column" ]; then
      printf '  cursor column: Linux %d, DOS %d\n' "0$expected" "0$actual"
    elif [ $at -eq "$result_row" ]; then
      printf '  cursor row: Linux %d, DOS %d\n' "0$expected" "0$actual"
    else
      printf '  exit code: Linux %d, DOS %d\n' "0$expected" "0$actual"
    fi
  done
  return 1
}

# screen_rows RESULT: the text rows of a screen in the layout of RZRUN.DAT, trailing blanks cut.
screen_rows() {
  perl -e 'local $/; my $s = <STDIN>; for my $r (0 .. 24) {
    my $l = join "", map { substr($s, ($r * 80 + $_) * 2, 1) } 0 .. 79;
    $l =~ s/\s+$//; print "$l\n" }' <"$1"
}

# exit_code RESULT: the exit code kept in RZRUN.DAT; run_counts RESULT: how long the child ran
# in counts of the timer chip (1,193,182 a second).
exit_code() { od -An -tu1 -j"$result_exit" -N1 "$1" | tr -d ' '; }
run_counts() { od -An -tu4 -j"$result_counts" -N4 "$1" | tr -d ' '; }

# check DESCRIPTION COMMAND...: runs the command; prints ok or FAIL with the description.
check() {
  local what=$1
  shift
  if "$@"; then
    echo "ok   $what"
  else
    echo "FAIL $what"
    failed=1
  fi
}

# skip REASON: the test cannot run here. Under CI (CI=true) that is a failure.
skip() {
  echo "skipped: $1"
  [ "${CI:-}" = true ] && exit 1
  exit 77
}

# require_tool COMMAND PACKAGE
require_tool() {
  command -v "$1" >/dev/null 2>&1 || skip "$1 is not installed (Debian package $2)"
}

# same_file A B: the two files hold the same bytes.
same_file() { cmp -s "$1" "$2"; }

# fat_image IMAGE KIBIBYTES: a fresh FAT floppy image, as DOS formats it.
fat_image() { mformat -i "$1" -C -f "$2" ::; }

# What RZRUN.COM's options watched, behind the run's length (see RunnerExtra in runner.cpp):
# extra_u8/extra_u16/extra_u32 RESULT OFFSET, extra_text RESULT OFFSET LENGTH.
extra_u8() { od -An -tu1 -j$((runner_extra_base + $2)) -N1 "$1" | tr -d ' '; }
extra_u16() { od -An -tu2 -j$((runner_extra_base + $2)) -N2 "$1" | tr -d ' '; }
extra_u32() { od -An -tu4 -j$((runner_extra_base + $2)) -N4 "$1" | tr -d ' '; }
extra_text() { dd if="$1" bs=1 skip=$((runner_extra_base + $2)) count="$3" 2>/dev/null | tr -d '\0'; }
mode_after() { extra_u8 "$1" "$(result_offset RunExtraModeAfter)"; }
# keys_left RESULT: the keys the run left in the BIOS keyboard buffer, as hexadecimal words.
keys_left() {
  local i key out=
  for i in 0 1 2 3 4 5 6 7; do
    key=$(extra_u16 "$1" $(($(result_offset RunExtraKeysLeft) + 2 * i)))
    [ "$key" = 0 ] && break
    out+="$(printf '%04x ' "$key")"
  done
  echo "${out% }"
}
faults_raised() { extra_u8 "$1" "$(result_offset RunExtraFaultsRaised)"; }
waits_seen() { extra_u8 "$1" "$(result_offset RunExtraWaits)"; }
wait_asked() { extra_u32 "$1" "$(result_offset RunExtraWaitAsked)"; }
# wait_length_us RESULT: the first BIOS wait as the timer chip measured it, in microseconds.
wait_length_us() {
  local began ended
  began=$(extra_u32 "$1" "$(result_offset RunExtraWaitBegan)")
  ended=$(extra_u32 "$1" "$(result_offset RunExtraWaitEnded)")
  echo $(((ended - began) * 1000000 / 1193182))
}
notice_at_wait() {
  echo "$(extra_u8 "$1" "$(result_offset RunExtraNoticeAtBegin)")$(extra_u8 "$1" \
    "$(result_offset RunExtraNoticeAtEnd)")"
}
# temporaries_at_wait RESULT: the RZTMP*.* names in the directory as the wait began.
temporaries_at_wait() {
  local n out=
  local first
  first=$(result_offset RunExtraTemporaries)
  for n in 0 1 2; do out+="$(extra_text "$1" $((first + 13 * n)) 13) "; done
  echo "$out" | xargs
}
