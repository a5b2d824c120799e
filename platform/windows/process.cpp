// The host's steps of the start and the end on Windows.
#include "platform/process.h"

#include <windows.h>

#include "platform/process_host.h"
#include "platform/windows/key_wait.h"

void HostStartupFirst() {
  // A disk fault is a runtime error of the run, never a dialog box asking the user.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

// Ctrl-C, Ctrl-Break and a closed console window all come through the Ctrl-Break handler.
void HostStartupLast() {}

void HostExit(int exitCode) {
  KeyWaitIfOwnConsole();
  ExitProcess(static_cast<UINT>(exitCode));
}
