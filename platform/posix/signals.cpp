// Signal handlers on a POSIX host.
#include "platform/posix/signals.h"

#include <signal.h>

namespace {

void Install(int signalNumber, SignalHandler handler, int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  sigaction(signalNumber, &action, nullptr);
}

}  // namespace

void SignalCatch(int signalNumber, SignalHandler handler, SignalMode mode) {
  // sa_flags is an int, while SA_RESETHAND may be the top bit as an unsigned constant.
  const int ending = static_cast<int>(SA_RESETHAND | SA_NODEFER);
  Install(signalNumber, handler, mode == SignalMode::Noting ? SA_RESTART : ending);
}

void SignalIgnore(int signalNumber) {
  Install(signalNumber, SIG_IGN, 0);
}

void SignalDefault(int signalNumber) {
  Install(signalNumber, SIG_DFL, 0);
}

SignalHandler SignalCurrent(int signalNumber) {
  struct sigaction current {};
  if (sigaction(signalNumber, nullptr, &current) != 0) return nullptr;
  return current.sa_handler;
}
