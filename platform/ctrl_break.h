#pragma once
// Ctrl-Break / Ctrl-C: SIGINT only sets the flag; the console's next write, or the next file
// operation, writes "^C" and a line end at the cursor and ends the process with 255.
#include <csignal>

extern volatile sig_atomic_t CtrlBreakPressed;

void CtrlBreakInstall();  // SIGINT handler
void CtrlBreakCheck();    // ends the process when the flag is set
