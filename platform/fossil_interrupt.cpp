// No FOSSIL driver is resident on this host: every call returns AX = 0.
#include "platform/fossil_interrupt.h"

uint16_t FossilNoDriver(FossilRegisters) {
  return 0;
}

FossilInterruptFunction FossilInterrupt = FossilNoDriver;
