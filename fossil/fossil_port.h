#pragma once
// The remote caller's serial line through the FOSSIL driver (interrupt 14h). Every operation
// is a no-op while the port is inactive, and then the carrier counts as present.
//
// rzpatch never opens the port: it runs on the board's own console, nothing sets PortActive,
// and so nothing is ever sent and the carrier never drops. The path stays whole and tested
// (with a recording driver) for the door console's output, carrier gate and hang-up.
#include <cstdint>

#include "platform/short_string.h"

struct FossilPortState {
  bool PortActive = false;  // only FossilDeinit writes it, and only to false
  uint8_t PortNumber = 0;   // FOSSIL numbering: 0 is the first serial port
};

extern FossilPortState FossilPort;

void FossilSend(unsigned char ch);
void FossilSendString(ShortText text);
bool FossilCarrier();
void FossilDeinit();
void FossilDtrLow();
void FossilDtrHigh();
void FossilHangup();
