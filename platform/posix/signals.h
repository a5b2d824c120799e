#pragma once
// Signal handlers are installed in one place, with the flags our handlers rely on. A signal
// the caller ignored when we started (nohup, trap '') stays ignored.
using SignalHandler = void (*)(int);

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
// (Ctrl-Break), SIGPIPE and SIGXFSZ (failed writes instead). Every signal is blocked while it
// runs; it ends with SignalEndAsDefault.
void SignalCatchEnding(SignalHandler handler);
// Ends the process as the signal's default action does. Async-signal-safe.
[[noreturn]] void SignalEndAsDefault(int signalNumber);
void SignalIgnore(int signalNumber);
void SignalDefault(int signalNumber);
// The handler now installed for the signal (SIG_IGN and SIG_DFL included), or nullptr.
SignalHandler SignalCurrent(int signalNumber);
