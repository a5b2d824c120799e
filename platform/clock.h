#pragma once
#include <cstdint>

// The one place where the system waits. Tests replace ClockWait to count the requested
// milliseconds instead of sleeping. The default sleeps the full time, even across signals.
using ClockWaitFunction = void (*)(uint16_t milliseconds);

void ClockSleep(uint16_t milliseconds);  // the default
extern ClockWaitFunction ClockWait;
