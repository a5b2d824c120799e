#pragma once
// Signal handlers are installed in one place, with the flags our handlers rely on.
using SignalHandler = void (*)(int);

// How a handler behaves once installed.
enum class SignalMode {
  // System calls it interrupts go on (SA_RESTART): for handlers that only note something.
  Noting,
  // The default action is back before the handler runs, and the signal is not blocked in it
  // (SA_RESETHAND | SA_NODEFER): for handlers that clean up and then raise the signal again.
  Ending,
};

void SignalCatch(int signalNumber, SignalHandler handler, SignalMode mode);
void SignalIgnore(int signalNumber);
void SignalDefault(int signalNumber);
// The handler now installed for the signal (SIG_IGN and SIG_DFL included), or nullptr.
SignalHandler SignalCurrent(int signalNumber);
