// SIGINT is Ctrl-Break: the handler only raises the flag; the next console write ends the run.
#include "platform/ctrl_break.h"

#include <signal.h>

#include "platform/console.h"
#include "platform/process.h"
#include "platform/signals.h"

volatile sig_atomic_t CtrlBreakPressed = 0;

namespace {
void OnInterrupt(int) {
  CtrlBreakPressed = 1;
}
}  // namespace

void CtrlBreakInstall() {
  SignalCatch(SIGINT, OnInterrupt, SignalMode::Noting);
}

void CtrlBreakCheck() {
  if (CtrlBreakPressed == 0) return;
  CtrlBreakPressed = 0;
  ConsoleWriteCharRaw('^');
  ConsoleWriteCharRaw('C');
  ConsoleWriteLineEndRaw();
  ProcessEnd(255);
}
