// Where no FOSSIL driver is resident every call returns AX = 0.
#include "platform/fossil_interrupt.h"

uint16_t FossilNoDriver(FossilRegisters) {
  return 0;
}

FossilInterruptFunction FossilInterrupt = FossilNoDriver;
