// The FOSSIL driver on DOS is the real software interrupt 14h.
#include "platform/dos/fossil_interrupt.h"

#include "platform/dos/interrupts.h"

uint16_t DosFossilInterrupt(FossilRegisters registers) {
  DosRegisters call;
  call.Ax = static_cast<uint16_t>((registers.Ah << 8) | registers.Al);
  call.Dx = registers.Dx;
  DosInterrupt<0x14>(call);
  return call.Ax;
}
