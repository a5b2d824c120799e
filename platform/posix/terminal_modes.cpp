// The terminal's modes on stdin; a blocked SIGTTOU lets the background change them (POSIX).
#include "platform/posix/terminal_modes.h"

#include <unistd.h>

#include <cstring>

bool TerminalInForeground() {
  return tcgetpgrp(STDIN_FILENO) == getpgrp();
}

bool TerminalHasModes(const termios& modes) {
  termios now{};
  if (tcgetattr(STDIN_FILENO, &now) != 0) return false;
  return now.c_iflag == modes.c_iflag && now.c_oflag == modes.c_oflag &&
         now.c_cflag == modes.c_cflag && now.c_lflag == modes.c_lflag &&
         memcmp(now.c_cc, modes.c_cc, sizeof now.c_cc) == 0;
}

sigset_t TerminalStopsHold() {
  sigset_t stops;
  sigset_t previous;
  sigemptyset(&stops);
  sigaddset(&stops, SIGTTOU);
  sigprocmask(SIG_BLOCK, &stops, &previous);
  return previous;
}

void TerminalStopsRelease(const sigset_t& previous) {
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

void TerminalSetModes(const termios& modes) {
  const sigset_t previous = TerminalStopsHold();
  // TCSANOW waits for nothing, so no signal can break it off.
  tcsetattr(STDIN_FILENO, TCSANOW, &modes);
  TerminalStopsRelease(previous);
}
