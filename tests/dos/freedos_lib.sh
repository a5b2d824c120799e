# Shared by the FreeDOS tests (sourced, after dosbox_lib.sh): a FreeDOS boot floppy booted in
# QEMU, with the programs on it, the commands of the run in its AUTOEXEC.BAT and the disks of the
# case as further drives. AUTOEXEC.BAT ends with QEXIT.COM, which ends QEMU through its debug-exit
# port; the results are taken out of the disk images with mtools afterwards.

# The boot floppy: a FreeDOS kernel and shell (test data, never packaged).
freedos_image=${RZ_FREEDOS_IMAGE:-/work/shared/freedos/freedos-boot-1440k.img}

# require_freedos: QEMU, mtools, mkfs.fat and the boot floppy are there (else skip, a failure
# under CI).
require_freedos() {
  require_tool qemu-system-i386 qemu-system-x86
  require_tool mcopy mtools
  require_tool mkfs.fat dosfstools
  [ -f "$freedos_image" ] ||
    skip "no FreeDOS boot floppy at $freedos_image (set RZ_FREEDOS_IMAGE to one)"
}

# fd_prepare DIR RZPATCH.COM RZRUN.COM QEXIT.COM [FILES]: DIR/boot.img, a copy of the boot floppy
# holding the three programs; with FILES, CONFIG.SYS allows that many open files.
fd_prepare() {
  local dir=$1 files=${5:-}
  mkdir -p "$dir"
  cp "$freedos_image" "$dir/boot.img"
  chmod u+w "$dir/boot.img"
  mcopy -o -i "$dir/boot.img" "$2" ::RZPATCH.COM
  mcopy -o -i "$dir/boot.img" "$3" ::RZRUN.COM
  mcopy -o -i "$dir/boot.img" "$4" ::QEXIT.COM
  if [ -n "$files" ]; then
    mtype -i "$dir/boot.img" ::CONFIG.SYS | sed "s/^FILES=[0-9]*/FILES=$files/" >"$dir/CONFIG.SYS"
    grep -q "^FILES=$files" "$dir/CONFIG.SYS" || { echo "no FILES= in CONFIG.SYS"; return 1; }
    mcopy -o -i "$dir/boot.img" "$dir/CONFIG.SYS" ::CONFIG.SYS
  fi
}

# fd_autoexec DIR COMMANDS...: AUTOEXEC.BAT runs the commands, then ends QEMU.
fd_autoexec() {
  local dir=$1
  shift
  { printf '@ECHO OFF\r\n'; printf '%s\r\n' "$@" 'A:\QEXIT.COM'; } >"$dir/AUTOEXEC.BAT"
  mcopy -o -i "$dir/boot.img" "$dir/AUTOEXEC.BAT" ::AUTOEXEC.BAT
}

# hd_image IMAGE MIB: a hard disk of about MIB MiB (16 heads, 63 sectors a track) whose one
# primary partition, from sector 63 on, is a fresh FAT16 file system; its mtools name is
# "IMAGE@@32256".
hd_image() {
  local image=$1 cylinders=$(($2 * 1024 * 1024 / 512 / 1008))
  local sectors=$((cylinders * 1008))
  rm -f "$image"
  truncate -s $((sectors * 512)) "$image"
  perl -e 'my ($sectors, $cylinders) = @ARGV;
    my $last = $cylinders - 1;
    my $type = $sectors - 63 < 65536 ? 0x04 : 0x06;
    my $entry = pack("C4", 0x80, 1, 1, 0) . pack("C4", $type, 15, 63 | (($last >> 2) & 0xC0),
      $last & 0xFF) . pack("V2", 63, $sectors - 63);
    print "\0" x 446, $entry, "\0" x 48, "\x55\xAA"' "$sectors" "$cylinders" |
    dd of="$image" conv=notrunc status=none
  mkfs.fat -F 16 --offset 63 -h 63 -g 16/63 "$image" $(((sectors - 63) / 2)) >/dev/null
}

# fd_boot DIR [WATCHER]: boots DIR/boot.img as A:, with DIR/b.img as B: (write-protected when
# DIR/b.readonly exists; without a disk when there is no b.img but DIR/b.empty) and DIR/c.img as the hard disk C: when they exist. WATCHER, a shell
# function, is called with the file of the screen as it is now, again and again while QEMU runs,
# until it returns 0; it may give QEMU monitor commands with fd_monitor. Returns 0 when
# AUTOEXEC.BAT came to its end; else prints the screen QEMU was left on.
fd_boot() {
  local dir=$1 watcher=${2:-}
  # Guest time by the count of instructions (-icount): on a loaded machine the kernel's disk
  # start-up otherwise now and then waits for ever on a timeout that real time made it miss.
  local args=(-accel tcg -icount shift=auto -display none -nodefaults -vga std -m 4 -boot a
    -device isa-debug-exit,iobase=0xf4,iosize=0x04
    -drive "file=$dir/boot.img,if=floppy,index=0,format=raw")
  if [ -f "$dir/b.img" ]; then
    local readonly=
    [ -f "$dir/b.readonly" ] && readonly=,readonly=on
    args+=(-drive "file=$dir/b.img,if=floppy,index=1,format=raw$readonly")
  elif [ -f "$dir/b.empty" ]; then
    args+=(-drive if=floppy,index=1)
  fi
  [ -f "$dir/c.img" ] && args+=(-drive "file=$dir/c.img,if=ide,index=0,format=raw")
  rm -f "$dir/monitor"
  mkfifo "$dir/monitor"
  qemu-system-i386 "${args[@]}" -monitor stdio <"$dir/monitor" >"$dir/qemu.log" 2>&1 &
  local qemu=$!
  # Open for reading too, so that a command after QEMU's end finds a pipe still open.
  exec {fd_monitor_fd}<>"$dir/monitor"
  local watching=${watcher:+1} deadline=$((SECONDS + ${RZ_FREEDOS_SECONDS:-120})) late=
  while kill -0 $qemu 2>/dev/null; do
    if [ $SECONDS -ge $deadline ]; then
      late=1
      fd_screen "$dir" "$dir/screen.last" || true
      fd_monitor quit
      break
    fi
    if [ -n "$watching" ] && fd_screen "$dir" "$dir/screen.now" && "$watcher" "$dir/screen.now"; then
      watching=
    fi
    sleep 0.02
  done
  local status=0
  wait $qemu || status=$?
  exec {fd_monitor_fd}>&-
  if [ -n "$late" ]; then
    echo "QEMU still ran after ${RZ_FREEDOS_SECONDS:-120} s; its screen:"
    [ -f "$dir/screen.last" ] && screen_rows "$dir/screen.last" | sed '/^$/d'
    return 1
  fi
  # QEXIT.COM writes 0 to the port: QEMU ends with (0 << 1) | 1.
  [ $status -eq 1 ] && return 0
  echo "QEMU ended with $status, not through QEXIT.COM"
  return 1
}

# fd_monitor COMMAND: a command to the monitor of the QEMU that fd_boot runs.
fd_monitor() { printf '%s\n' "$1" >&"$fd_monitor_fd"; }

# fd_screen DIR FILE: the 4,000 bytes of the text screen now in FILE.
fd_screen() {
  local dir=$1 file=$2 _
  rm -f "$file.part"
  fd_monitor "pmemsave 0xb8000 4000 \"$file.part\""
  for _ in $(seq 100); do
    if [ "$(stat -c %s "$file.part" 2>/dev/null)" = 4000 ]; then
      mv "$file.part" "$file"
      return 0
    fi
    sleep 0.01
  done
  return 1
}

# screen_text_at FILE COLUMN ROW TEXT: the screen in FILE shows TEXT from (COLUMN, ROW) on.
screen_text_at() {
  perl -e 'my ($column, $row, $text) = @ARGV[1 .. 3]; open my $f, "<", $ARGV[0] or exit 1;
    binmode $f; local $/; my $s = <$f>; my $at = (($row - 1) * 80 + $column - 1) * 2;
    for my $i (0 .. length($text) - 1) {
      exit 1 if substr($s, $at + 2 * $i, 1) ne substr($text, $i, 1) }
    exit 0' "$@"
}

# vectors_kept RESULT: the interrupt table as the child left it is the table it started with,
# but for int 22h, where DOS keeps the parent's return address on EXEC. Else names the vectors.
vectors_kept() {
  perl -e 'local $/; open my $f, "<", $ARGV[0] or die; binmode $f; my $s = <$f>;
    my $at = $ARGV[1];
    length($s) >= $at + 2048 or do { print "  no interrupt table in the result\n"; exit 1 };
    my @before = unpack("v512", substr($s, $at, 1024));
    my @after = unpack("v512", substr($s, $at + 1024, 1024)); my $bad = 0;
    for my $n (0 .. 255) { next if $n == 0x22;
      my ($o1, $s1, $o2, $s2) = ($before[2 * $n], $before[2 * $n + 1], $after[2 * $n],
        $after[2 * $n + 1]);
      next if $o1 == $o2 && $s1 == $s2;
      printf "  int %02Xh: %04X:%04X before, %04X:%04X after\n", $n, $s1, $o1, $s2, $o2; $bad = 1 }
    exit $bad' "$1" "$result_vectors"
}
