#pragma once
// Signal handlers are installed in one place, with the flags our handlers rely on. A signal
// the caller ignored when we started (nohup, trap '') stays ignored.
//
// The C library keeps signals 32 and 33 for its threads: it refuses handlers for them and leaves
// them out of its signal sets and masks. rzpatch is single-threaded and never uses what they are
// kept for, while anyone may send them (kill -32), and their default ends the process. So every
// ending handler and every mask here goes through the kernel's own calls, which know all 64.
#include <cstdint>

using SignalHandler = void (*)(int);

// A set of signals as the kernel keeps it: bit n-1 for signal n, 32 and 33 included.
using SignalSet = uint64_t;
constexpr SignalSet SignalSetAll = ~SignalSet{0};
constexpr SignalSet SignalSetOf(int signalNumber) {
  return SignalSet{1} << (signalNumber - 1);
}

// How a handler behaves once installed.
enum class SignalMode {
  // System calls it interrupts go on (SA_RESTART): for handlers that only note something.
  Noting,
  // System calls it interrupts return EINTR, so that a blocked open or write ends too: for the
  // Ctrl-C handler, whose flag the interrupted loop tests.
  Interrupting,
};

// Installs the handler unless the signal was ignored at start; returns whether it did.
bool SignalCatch(int signalNumber, SignalHandler handler, SignalMode mode);
// The handler for every catchable signal whose default action ends the process, save SIGINT
// (Ctrl-Break), SIGPIPE and SIGXFSZ (failed writes instead); 32 and 33 included. Every signal is
// blocked while it runs; it ends with SignalEndAsDefault.
void SignalCatchEnding(SignalHandler handler);
// Ends the process as the signal's default action does. Async-signal-safe.
[[noreturn]] void SignalEndAsDefault(int signalNumber);
void SignalIgnore(int signalNumber);
void SignalDefault(int signalNumber);
// The handler now installed for the signal (SIG_IGN and SIG_DFL included), or nullptr.
SignalHandler SignalCurrent(int signalNumber);

// The thread's signal mask, all 64 signals. Async-signal-safe.
// Adds the signals to the mask; returns the mask as it was before.
SignalSet SignalBlock(SignalSet signals);
void SignalUnblock(SignalSet signals);
void SignalSetMask(SignalSet mask);
