// Ctrl-Break and Ctrl-C on DOS: the BIOS calls int 1Bh when the keys are pressed, DOS calls
// int 23h when it sees a Ctrl-C during a call. Both only raise the flag; the next console write
// or file operation ends the run. Disk faults fail the call instead of asking "Abort, Retry".
#include "platform/dos/ctrl_break.h"

#include "platform/ctrl_break.h"
#include "platform/dos/interrupts.h"

extern "C" {
void DosBreakHandler();
void DosCriticalErrorHandler();
volatile uint16_t DosCriticalFault = 0;
volatile uint8_t DosCriticalFaultSeen = 0;
}

namespace {

constexpr uint8_t BiosBreakVector = 0x1B;
constexpr uint8_t DosBreakVector = 0x23;
constexpr uint8_t DosCriticalVector = 0x24;

struct SavedVectors {
  bool installed = false;
  DosVector biosBreak;
  DosVector dosBreak;
  DosVector critical;
};

SavedVectors Saved;

}  // namespace

void CtrlBreakInstall() {
  if (Saved.installed) return;
  Saved.biosBreak = DosGetVector(BiosBreakVector);
  Saved.dosBreak = DosGetVector(DosBreakVector);
  Saved.critical = DosGetVector(DosCriticalVector);
  Saved.installed = true;
  DosSetHandler(BiosBreakVector, DosBreakHandler);
  DosSetHandler(DosBreakVector, DosBreakHandler);
  DosSetHandler(DosCriticalVector, DosCriticalErrorHandler);
}

void DosHandlersRestore() {
  if (!Saved.installed) return;
  Saved.installed = false;
  DosSetVector(BiosBreakVector, Saved.biosBreak);
  DosSetVector(DosBreakVector, Saved.dosBreak);
  DosSetVector(DosCriticalVector, Saved.critical);
}
