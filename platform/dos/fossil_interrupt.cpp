// The FOSSIL driver on DOS is the real software interrupt 14h.
#include "platform/dos/fossil_interrupt.h"

#include "platform/dos/interrupts.h"

uint16_t DosFossilInterrupt(FossilRegisters registers) {
  DosRegisters call;
  call.ax = static_cast<uint16_t>((registers.ah << 8) | registers.al);
  call.dx = registers.dx;
  DosInterrupt<0x14>(call);
  return call.ax;
}
