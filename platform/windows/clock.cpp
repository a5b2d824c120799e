// Waits on Windows: Sleep is not cut short by Ctrl-C, whose handler runs on its own thread.
#include "platform/clock.h"

#include <windows.h>

void ClockSleep(uint16_t milliseconds) {
  Sleep(milliseconds);
}

ClockWaitFunction ClockWait = ClockSleep;
