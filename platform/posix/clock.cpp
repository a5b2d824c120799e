// Waits are plain sleeps on the host; a signal (Ctrl-C) must not cut them short, and however many
// come, the wait ends at its deadline: the sleep is to a fixed time, not for what is left.
#include "platform/clock.h"

#include <time.h>

#include <cerrno>

#include "platform/view_hook.h"

void ClockSleep(uint16_t milliseconds) {
  constexpr long NanosecondsPerSecond = 1000000000L;
  timespec deadline{};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += milliseconds / 1000;
  deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
  if (deadline.tv_nsec >= NanosecondsPerSecond) {
    deadline.tv_nsec -= NanosecondsPerSecond;
    ++deadline.tv_sec;
  }
  // A run continued after a stop gets its screen back at once, not at the end of the wait.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    ViewWorking();
  }
}

ClockWaitFunction ClockWait = ClockSleep;
