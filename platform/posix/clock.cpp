// Waits are plain sleeps on the host; a signal (Ctrl-C) must not cut them short.
#include "platform/clock.h"

#include <time.h>

#include <cerrno>

#include "platform/view_hook.h"

void ClockSleep(uint16_t milliseconds) {
  timespec remaining{};
  remaining.tv_sec = milliseconds / 1000;
  remaining.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
  // A run continued after a stop gets its screen back at once, not at the end of the wait.
  while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) ViewWorking();
}

ClockWaitFunction ClockWait = ClockSleep;
