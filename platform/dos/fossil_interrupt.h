#pragma once
// Interrupt 14h itself, which the start installs as FossilInterrupt.
#include <cstdint>

#include "platform/fossil_interrupt.h"

uint16_t DosFossilInterrupt(FossilRegisters registers);
