// Ctrl-C and Ctrl-Break arrive as console control events on a thread of their own: the handler
// only raises the flag and tells Windows the event is handled, so the run goes on to the next
// console write or file operation, as with SIGINT.
#include "platform/ctrl_break.h"

#include <windows.h>

namespace {

BOOL WINAPI OnConsoleControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      CtrlBreakPressed = 1;
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

void CtrlBreakInstall() {
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}
