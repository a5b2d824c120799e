// Waits on DOS: the AT BIOS's wait (int 15h, function 86h, CX:DX microseconds), which counts
// with the real-time clock to about a millisecond. Where the BIOS has no such wait, the BIOS
// tick (18.2 a second) counts instead.
#include "platform/clock.h"

#include "platform/dos/interrupts.h"

namespace {

void WaitByTicks(uint16_t milliseconds) {
  // 54.9 ms a tick, rounded up; and one more, since the first tick may come right after the
  // start: so the wait is never shorter.
  const uint32_t ticks = (static_cast<uint32_t>(milliseconds) * 10 + 548) / 549 + 1;
  const uint16_t start = DosBiosTicks();
  while (static_cast<uint16_t>(DosBiosTicks() - start) < ticks) {
  }
}

// Int 15h function 86h; false where the BIOS has no such wait.
bool BiosWait(uint32_t microseconds) {
  DosRegisters registers;
  registers.Ax = 0x8600;
  registers.Cx = static_cast<uint16_t>(microseconds >> 16);
  registers.Dx = static_cast<uint16_t>(microseconds & 0xFFFF);
  DosInterrupt<0x15>(registers);
  return !registers.Carry;
}

}  // namespace

void ClockSleep(uint16_t milliseconds) {
  if (!BiosWait(static_cast<uint32_t>(milliseconds) * 1000)) WaitByTicks(milliseconds);
}

ClockWaitFunction ClockWait = ClockSleep;
