// The host's steps of the start and the end on DOS: function 4Ch with the exit code.
#include "platform/process.h"

#include "platform/dos/ctrl_break.h"
#include "platform/dos/fossil_interrupt.h"
#include "platform/dos/interrupts.h"
#include "platform/process_host.h"

namespace {

// Function 4Ch: the end of the program, with its exit code.
[[noreturn]] void DosTerminate(uint8_t exitCode) {
  DosRegisters registers;
  registers.Ax = static_cast<uint16_t>(0x4C00 | exitCode);
  DosInterrupt<0x21>(registers);
  __builtin_unreachable();
}

}  // namespace

// The serial port's driver is the real interrupt; no end comes from outside but Ctrl-Break.
void HostStartupFirst() {
  FossilInterrupt = DosFossilInterrupt;
}
void HostStartupLast() {}

// The vectors of the run's handlers go back before DOS gets the machine again.
void HostExit(int exitCode) {
  DosHandlersRestore();
  DosTerminate(static_cast<uint8_t>(exitCode & 0xFF));
}
