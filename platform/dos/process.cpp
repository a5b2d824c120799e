// Start-up and the one way out of the process on DOS: int 21h function 4Ch with the exit code.
// The report of a runtime error is on the screen already, and on DOS standard error is that
// same screen: it is not written a second time.
#include "platform/process.h"

#include "platform/console.h"
#include "platform/ctrl_break.h"
#include "platform/dos/ctrl_break.h"
#include "platform/dos/file_replace.h"
#include "platform/dos/interrupts.h"
#include "platform/presenter.h"
#include "platform/runtime_error.h"

namespace {
volatile bool OutputCommitted = false;
}

void PlatformStartup() {
  CtrlBreakInstall();
  ConsoleReset();
  PresenterStart();
}

void ProcessNoteOutputCommitted() {
  OutputCommitted = true;
}

void ProcessEnd(int exitCode) {
  RuntimeErrorCheck();
  if (OutputCommitted) exitCode = 0;
  // Files still open are not flushed; a replacement not yet complete leaves the old file.
  FileReplaceAbandonAll();
  PresenterFinish();
  DosHandlersRestore();
  DosRegisters registers;
  registers.ax = static_cast<uint16_t>(0x4C00 | (exitCode & 0xFF));
  DosInterrupt<0x21>(registers);
  __builtin_unreachable();
}
