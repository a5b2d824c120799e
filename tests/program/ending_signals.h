#pragma once
// Every catchable signal whose default action ends the process, besides SIGINT (Ctrl-Break),
// SIGPIPE and SIGXFSZ (failed writes): each must leave the terminal and the board as they were.
// Signals 32 and 33 are the kernel's first real-time signals, below SIGRTMIN: the C library keeps
// them for itself and refuses handlers for them, yet anyone may send them.
#include <signal.h>
#include <string.h>

#include <string>
#include <vector>

namespace rztest {

inline std::vector<int> EndingSignals() {
  std::vector<int> numbers = {SIGTERM, SIGHUP,  SIGQUIT, SIGSEGV,   SIGABRT, SIGBUS,    SIGFPE,
                              SIGILL,  SIGUSR1, SIGUSR2, SIGALRM,   SIGXCPU, SIGVTALRM, SIGPROF,
                              SIGPWR,  SIGSYS,  SIGTRAP, SIGSTKFLT, SIGIO,   32,        33};
  for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) numbers.push_back(number);
  return numbers;
}

// A name for test names: TERM, HUP, ..., RT32, RT33, RTMIN0 onwards.
inline std::string SignalName(int number) {
  if (number < SIGRTMIN && number >= 32) return "RT" + std::to_string(number);
  if (number >= SIGRTMIN && number <= SIGRTMAX) return "RTMIN" + std::to_string(number - SIGRTMIN);
  const char* abbreviation = sigabbrev_np(number);
  return abbreviation != nullptr ? abbreviation : std::to_string(number);
}

}  // namespace rztest
