// The start of a run, the same on every host; the host adds its own first and last steps.
#include "platform/console.h"
#include "platform/ctrl_break.h"
#include "platform/presenter.h"
#include "platform/process.h"
#include "platform/process_host.h"

void PlatformStartup() {
  HostStartupFirst();
  CtrlBreakInstall();
  ConsoleReset();
  PresenterStart();
  HostStartupLast();
}
