// Ctrl-C and Ctrl-Break arrive as console control events on a thread of their own: the handler
// only raises the flag and tells Windows the event is handled, so the run goes on to the next
// console write or file operation, as with SIGINT. Closing the console window ends the run as
// a hang-up does on POSIX: the old VBBS.QV stays, the console is put back, exit 129.
#include "platform/ctrl_break.h"

#include <windows.h>

#include "platform/windows/console_restore.h"
#include "platform/windows/file_replace.h"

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
      ExitProcess(HangUpExitCode);
    default:
      return FALSE;
  }
}

}  // namespace

void CtrlBreakInstall() {
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}
