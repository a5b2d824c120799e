// SIGINT is Ctrl-Break: the handler only raises the flag; the next console write ends the run.
#include "platform/ctrl_break.h"

#include <signal.h>

#include "platform/posix/signals.h"

namespace {
void OnInterrupt(int) {
  CtrlBreakPressed = 1;
}
}  // namespace

void CtrlBreakInstall() {
  SignalCatch(SIGINT, OnInterrupt, SignalMode::Noting);
}
