// Start-up and the one way out of the process.
#include "platform/process.h"

#include <signal.h>
#include <unistd.h>

#include "platform/console.h"
#include "platform/ctrl_break.h"
#include "platform/presenter.h"
#include "platform/runtime_error.h"
#include "platform/terminal_restore.h"

namespace {

constexpr int EndingSignals[] = {SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGABRT, SIGBUS, SIGFPE};

// The terminal must be usable again before the signal's own default action ends us.
void OnEndingSignal(int signalNumber) {
  PresenterRestoreFromSignal();
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);
}

}  // namespace

void PlatformStartup() {
  CtrlBreakInstall();
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
  ConsoleReset();
  PresenterStart();
  for (int signalNumber : EndingSignals) {
    struct sigaction action {};
    action.sa_handler = OnEndingSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_NODEFER | SA_RESETHAND;
    sigaction(signalNumber, &action, nullptr);
  }
}

void ProcessEnd(int exitCode) {
  RuntimeErrorCheck();
  PresenterFinish();
  _exit(exitCode & 0xFF);
}
