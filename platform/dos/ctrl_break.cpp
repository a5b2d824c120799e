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
  bool Installed = false;
  DosVector BiosBreak;
  DosVector DosBreak;
  DosVector Critical;
};

SavedVectors Saved;

}  // namespace

void CtrlBreakInstall() {
  if (Saved.Installed) return;
  Saved.BiosBreak = DosGetVector(BiosBreakVector);
  Saved.DosBreak = DosGetVector(DosBreakVector);
  Saved.Critical = DosGetVector(DosCriticalVector);
  Saved.Installed = true;
  DosSetHandler(BiosBreakVector, DosBreakHandler);
  DosSetHandler(DosBreakVector, DosBreakHandler);
  DosSetHandler(DosCriticalVector, DosCriticalErrorHandler);
}

void DosHandlersRestore() {
  if (!Saved.Installed) return;
  Saved.Installed = false;
  DosSetVector(BiosBreakVector, Saved.BiosBreak);
  DosSetVector(DosBreakVector, Saved.DosBreak);
  DosSetVector(DosCriticalVector, Saved.Critical);
}
