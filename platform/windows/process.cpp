// Start-up and the one way out of the process on Windows.
#include "platform/process.h"

#include <windows.h>

#include "platform/console.h"
#include "platform/ctrl_break.h"
#include "platform/presenter.h"
#include "platform/runtime_error.h"
#include "platform/windows/file_replace.h"

void PlatformStartup() {
  // A disk fault is a runtime error of the run, never a dialog box asking the user.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  CtrlBreakInstall();
  ConsoleReset();
  PresenterStart();
}

void ProcessEnd(int exitCode) {
  RuntimeErrorCheck();
  // Files still open are not flushed; a replacement not yet complete leaves the old file.
  FileReplaceAbandonAll();
  PresenterFinish();
  ExitProcess(static_cast<UINT>(exitCode & 0xFF));
}
