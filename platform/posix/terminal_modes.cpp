// The terminal's modes on stdin; a blocked SIGTTOU lets the background change them (POSIX).
#include "platform/posix/terminal_modes.h"

#include <signal.h>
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

SignalSet TerminalStopsHold() {
  return SignalBlock(SignalSetOf(SIGTTOU));
}

// The whole mask as it was: in a handler that blocks every signal, the C library's own call
// would let 32 and 33 through.
void TerminalStopsRelease(SignalSet previous) {
  SignalSetMask(previous);
}

void TerminalSetModes(const termios& modes) {
  const SignalSet previous = TerminalStopsHold();
  // TCSANOW waits for nothing, so no signal can break it off.
  tcsetattr(STDIN_FILENO, TCSANOW, &modes);
  TerminalStopsRelease(previous);
}
