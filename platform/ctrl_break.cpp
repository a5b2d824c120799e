// The Ctrl-Break flag and its test; the host's handler raises the flag.
#include "platform/ctrl_break.h"

#include "platform/console_model.h"
#include "platform/process.h"

volatile sig_atomic_t CtrlBreakPressed = 0;

void CtrlBreakCheck() {
  CtrlBreakHostPoll();
  if (CtrlBreakPressed == 0) return;
  CtrlBreakPressed = 0;
  // Nobody sees the ^C while a half-written file of the run is still there.
  ProcessAbandonReplacements();
  ConsoleWriteCharRaw('^');
  ConsoleWriteCharRaw('C');
  ConsoleWriteLineEndRaw();
  ProcessEnd(255);
}
