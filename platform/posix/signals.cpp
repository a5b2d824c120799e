// Signal handlers on a POSIX host.
#include "platform/posix/signals.h"

#include <signal.h>
#include <unistd.h>

namespace {

// Besides SIGRTMIN..SIGRTMAX, whose numbers the C library fixes at run time.
constexpr int EndingSignals[] = {
    SIGTERM,   SIGHUP,  SIGQUIT, SIGSEGV, SIGABRT,   SIGBUS,  SIGFPE, SIGILL,
    SIGUSR1,   SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS, SIGTRAP,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
    SIGIO,
};

bool IgnoredAtStart(int signalNumber) {
  struct sigaction current {};
  return sigaction(signalNumber, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

void Install(int signalNumber, SignalHandler handler, int flags, bool blockAll) {
  struct sigaction action {};
  action.sa_handler = handler;
  if (blockAll) {
    sigfillset(&action.sa_mask);
  } else {
    sigemptyset(&action.sa_mask);
  }
  action.sa_flags = flags;
  sigaction(signalNumber, &action, nullptr);
}

void CatchEnding(int signalNumber, SignalHandler handler) {
  if (IgnoredAtStart(signalNumber)) return;
  // sa_flags is an int, while SA_RESETHAND may be the top bit as an unsigned constant.
  Install(signalNumber, handler, static_cast<int>(SA_RESETHAND), true);
}

}  // namespace

bool SignalCatch(int signalNumber, SignalHandler handler, SignalMode mode) {
  if (IgnoredAtStart(signalNumber)) return false;
  Install(signalNumber, handler, mode == SignalMode::Noting ? SA_RESTART : 0, false);
  return true;
}

void SignalCatchEnding(SignalHandler handler) {
  for (int signalNumber : EndingSignals) CatchEnding(signalNumber, handler);
  for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber) {
    CatchEnding(signalNumber, handler);
  }
}

void SignalEndAsDefault(int signalNumber) {
  SignalDefault(signalNumber);
  // Blocked in the handler: it waits until the unblock, and its default action ends us there.
  raise(signalNumber);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signalNumber);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  // Not reached; should the signal not end us after all, end with its shell code.
  _exit(128 + signalNumber);
}

void SignalIgnore(int signalNumber) {
  Install(signalNumber, SIG_IGN, 0, false);
}

void SignalDefault(int signalNumber) {
  Install(signalNumber, SIG_DFL, 0, false);
}

SignalHandler SignalCurrent(int signalNumber) {
  struct sigaction current {};
  if (sigaction(signalNumber, nullptr, &current) != 0) return nullptr;
  return current.sa_handler;
}
