#pragma once
#include <cstdint>

// Software interrupt 14h, the FOSSIL serial-port driver: AH function, AL argument, DX port.
// The returned value is AX after the call. It starts as FossilNoDriver, as on a host without
// the interrupt (POSIX, Windows); DOS installs the real one at the start, and tests replace
// it to record calls.
struct FossilRegisters {
  uint8_t Ah = 0;
  uint8_t Al = 0;
  uint16_t Dx = 0;
};

using FossilInterruptFunction = uint16_t (*)(FossilRegisters registers);

uint16_t FossilNoDriver(FossilRegisters registers);
extern FossilInterruptFunction FossilInterrupt;
