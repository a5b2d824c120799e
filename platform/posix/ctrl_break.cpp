// SIGINT is Ctrl-Break: the handler only raises the flag; the next console write ends the run.
// It interrupts a blocked call (an open of a FIFO, a write to a stuck pipe), whose loop tests
// the flag. Ignored by the caller (trap '' INT), Ctrl-C stays without effect.
#include "platform/ctrl_break.h"

#include <signal.h>

#include "platform/posix/signals.h"

namespace {
void OnInterrupt(int) {
  CtrlBreakPressed = 1;
}
}  // namespace

void CtrlBreakInstall() {
  SignalCatch(SIGINT, OnInterrupt, SignalMode::Interrupting);
}
