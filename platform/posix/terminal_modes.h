#pragma once
// The terminal's modes on stdin, set from the foreground or, at the end, from the background
// (continued there after a stop from outside). All async-signal-safe.
#include <termios.h>

#include "platform/posix/signals.h"

bool TerminalInForeground();
// True while the terminal still has these modes: nobody (a shell that took it back) changed
// them since we set them.
bool TerminalHasModes(const termios& modes);
// Sets the modes with SIGTTOU held, so that the background may set them too.
void TerminalSetModes(const termios& modes);
// Holds SIGTTOU, so that writes and mode changes from the background are not stopped; returns
// the mask to give back to TerminalStopsRelease.
SignalSet TerminalStopsHold();
void TerminalStopsRelease(SignalSet previous);
