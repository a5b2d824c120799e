// Signal handlers on a POSIX host. The ending handlers and the masks use the kernel's calls
// directly (rt_sigaction, rt_sigprocmask), so that 32 and 33 are handled and blocked too.
#include "platform/posix/signals.h"

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#if !defined(__linux__) || !(defined(__x86_64__) || defined(__i386__) || defined(__aarch64__))
#error "the kernel's record of a signal action is laid out here for x86-64, i386 and arm64 Linux"
#endif

namespace {

// Besides SIGRTMIN..SIGRTMAX, whose numbers the C library fixes at run time, and the two below
// them that it keeps for itself.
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
constexpr int FirstRealTimeSignal = 32;  // the kernel's; the C library's SIGRTMIN lies above
// The kernel's flag for an action that brings its own way back from the handler.
constexpr unsigned long KernelRestorerFlag = 0x04000000;

// A signal's action as the kernel keeps it.
struct KernelAction {
  SignalHandler Handler = SIG_DFL;
  unsigned long Flags = 0;
  void (*Restorer)() = nullptr;  // the way back from a handler, which the C library provides
  SignalSet Mask = 0;
};

bool KernelGetAction(int signalNumber, KernelAction& action) {
  return syscall(SYS_rt_sigaction, signalNumber, nullptr, &action, sizeof(SignalSet)) == 0;
}

void KernelSetAction(int signalNumber, const KernelAction& action) {
  syscall(SYS_rt_sigaction, signalNumber, &action, nullptr, sizeof(SignalSet));
}

SignalSet KernelMask(int how, SignalSet signals) {
  SignalSet before = 0;
  syscall(SYS_rt_sigprocmask, how, &signals, &before, sizeof(SignalSet));
  return before;
}

bool IgnoredAtStart(int signalNumber) {
  KernelAction current;
  return KernelGetAction(signalNumber, current) && current.Handler == SIG_IGN;
}

void Install(int signalNumber, SignalHandler handler, int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  sigaction(signalNumber, &action, nullptr);
}

// An action as the C library sets it, with its way back from the handler: SIGTERM's action set
// again unchanged through the C library and read back from the kernel. For 32 and 33, which it
// refuses to set, this is the only way to get one.
KernelAction LibraryAction() {
  struct sigaction same {};
  sigaction(SIGTERM, nullptr, &same);
  sigaction(SIGTERM, &same, nullptr);
  KernelAction action;
  KernelGetAction(SIGTERM, action);
  return action;
}

}  // namespace

bool SignalCatch(int signalNumber, SignalHandler handler, SignalMode mode) {
  if (IgnoredAtStart(signalNumber)) return false;
  Install(signalNumber, handler, mode == SignalMode::Noting ? SA_RESTART : 0);
  return true;
}

void SignalCatchEnding(SignalHandler handler) {
  KernelAction action = LibraryAction();
  action.Handler = handler;
  action.Flags = (action.Flags & KernelRestorerFlag) | static_cast<unsigned long>(SA_RESETHAND);
  action.Mask = SignalSetAll;
  const auto catchOne = [&action](int signalNumber) {
    if (!IgnoredAtStart(signalNumber)) KernelSetAction(signalNumber, action);
  };
  for (int signalNumber : EndingSignals) catchOne(signalNumber);
  for (int signalNumber = FirstRealTimeSignal; signalNumber <= SIGRTMAX; ++signalNumber) {
    catchOne(signalNumber);
  }
}

void SignalEndAsDefault(int signalNumber) {
  KernelSetAction(signalNumber, KernelAction{});
  // Blocked in the handler: it waits until the unblock, and its default action ends us there.
  syscall(SYS_tgkill, getpid(), syscall(SYS_gettid), signalNumber);
  SignalUnblock(SignalSetOf(signalNumber));
  // Not reached; should the signal not end us after all, end with its shell code.
  _exit(128 + signalNumber);
}

void SignalIgnore(int signalNumber) {
  Install(signalNumber, SIG_IGN, 0);
}

void SignalDefault(int signalNumber) {
  Install(signalNumber, SIG_DFL, 0);
}

SignalHandler SignalCurrent(int signalNumber) {
  KernelAction current;
  if (!KernelGetAction(signalNumber, current)) return nullptr;
  return current.Handler;
}

SignalSet SignalBlock(SignalSet signals) {
  return KernelMask(SIG_BLOCK, signals);
}

void SignalUnblock(SignalSet signals) {
  KernelMask(SIG_UNBLOCK, signals);
}

void SignalSetMask(SignalSet mask) {
  KernelMask(SIG_SETMASK, mask);
}
