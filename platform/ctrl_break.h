#pragma once
// Ctrl-Break / Ctrl-C: the host's interrupt (SIGINT, or the console's control event) only sets
// the flag; the console's next write, or the next file operation, writes "^C" and a line end at
// the cursor and ends the process with 255.
#include <csignal>

// Written by a signal handler or, on Windows, by the console's control-handler thread: an
// aligned int, read afresh at every test.
extern volatile sig_atomic_t CtrlBreakPressed;

void CtrlBreakInstall();  // the host's handler
// Raises the flag for a break no handler reports: a typed Ctrl-C on DOS. Elsewhere the handler
// reports every one, and the console's every write pays nothing for it.
#ifdef RZ_HOST_DOS
void CtrlBreakHostPoll();
#else
inline void CtrlBreakHostPoll() {}
#endif
void CtrlBreakCheck();  // ends the process when the flag is set
