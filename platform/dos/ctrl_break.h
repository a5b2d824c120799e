#pragma once
// The DOS host's own interrupt handlers: Ctrl-Break (int 1Bh), Ctrl-C (int 23h) and disk faults
// (int 24h). CtrlBreakInstall takes them over; every end of the process gives them back.
#include <cstdint>

extern "C" {
// Set by the int 24h handler: the fault's number, and how many came in the call (the file
// calls clear it).
extern volatile uint16_t DosCriticalFault;
extern volatile uint8_t DosCriticalFaultSeen;
}

void DosHandlersRestore();
