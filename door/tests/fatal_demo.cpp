// Writes one text through an active port whose carrier is gone, so the fatal error screen
// runs on whatever terminal this is started on. Waits are skipped: only the end state matters.
#include <cstdint>

#include "door/pipe_writer.h"
#include "fossil/fossil_port.h"
#include "platform/clock.h"
#include "platform/fossil_interrupt.h"
#include "platform/process.h"

namespace {

void NoWait(uint16_t) {}

uint16_t CarrierGone(FossilRegisters) {
  return 0;
}

}  // namespace

int main() {
  PlatformStartup();
  ClockWait = NoWait;
  FossilInterrupt = CarrierGone;
  FossilPort.PortActive = true;
  PipeWrite("Hello");
  return 100;  // not reached: the lost carrier ends the process with 5
}
