// Ctrl-C and Ctrl-Break arrive as console control events on a thread of their own: the handler
// only raises the flag and tells Windows the event is handled, so the run goes on to the next
// console write or file operation, as with SIGINT. Closing the console window, logging off or
// shutting down ends the run as a hang-up does on POSIX: the console is put back and the exit
// is 129 with the old VBBS.QV, 0 once the new one is in place. A process started with Ctrl-C
// ignored (SetConsoleCtrlHandler(NULL, TRUE) of its parent, inherited) gets no Ctrl-C event,
// so Ctrl-C stays without effect as its caller asked.
#include "platform/ctrl_break.h"

#include <windows.h>

#include "platform/file_replace.h"
#include "platform/process.h"
#include "platform/windows/console_restore.h"

namespace {

constexpr UINT HangUpExitCode = 129;

BOOL WINAPI OnConsoleControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      CtrlBreakPressed = 1;
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      FileReplaceAbandonAll();
      PresenterRestoreConsole();
      ExitProcess(ProcessOutputCommitted() ? 0 : HangUpExitCode);
    default:
      return FALSE;
  }
}

}  // namespace

void CtrlBreakInstall() {
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}
