// SIGINT is Ctrl-Break: the handler only raises the flag; the next console write ends the run.
#include "platform/ctrl_break.h"

#include <signal.h>

#include "platform/console.h"
#include "platform/process.h"

volatile sig_atomic_t CtrlBreakPressed = 0;

namespace {
void OnInterrupt(int) {
  CtrlBreakPressed = 1;
}
}  // namespace

void CtrlBreakInstall() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
}

void CtrlBreakCheck() {
  if (CtrlBreakPressed == 0) return;
  CtrlBreakPressed = 0;
  ConsoleWriteCharRaw('^');
  ConsoleWriteCharRaw('C');
  ConsoleWriteLineEndRaw();
  ProcessEnd(255);
}
