#include "fossil/fossil_port.h"

#include "platform/console.h"
#include "platform/fossil_interrupt.h"

FossilPortState FossilPort;

namespace {

constexpr uint8_t TransmitWithWait = 0x01;
constexpr uint8_t RequestStatus = 0x03;
constexpr uint8_t Deinitialise = 0x05;
constexpr uint8_t SetDtr = 0x06;
constexpr uint8_t CarrierDetect = 0x80;
constexpr uint16_t HangupDtrLowMs = 700;

uint16_t CallDriver(uint8_t function, uint8_t argument) {
  return FossilInterrupt(FossilRegisters{function, argument, FossilPort.PortNumber});
}

}  // namespace

void FossilSend(unsigned char ch) {
  if (!FossilPort.PortActive) return;
  // The driver's status is not read: transmit-with-wait returns when the character is taken.
  CallDriver(TransmitWithWait, ch);
}

void FossilSendString(ShortText text) {
  for (int i = 0; i < text.Length; ++i) FossilSend(text.Chars[i]);
}

bool FossilCarrier() {
  if (!FossilPort.PortActive) return true;
  const uint16_t ax = CallDriver(RequestStatus, 0);
  return (ax & CarrierDetect) != 0;  // modem status is in AL; only carrier detect matters
}

void FossilDeinit() {
  if (!FossilPort.PortActive) return;
  // Cleared first, so that anything the driver call leads to already sees a released port.
  FossilPort.PortActive = false;
  CallDriver(Deinitialise, 0);
}

void FossilDtrLow() {
  if (!FossilPort.PortActive) return;
  CallDriver(SetDtr, 0x00);
}

void FossilDtrHigh() {
  if (!FossilPort.PortActive) return;
  CallDriver(SetDtr, 0x01);
}

void FossilHangup() {
  if (!FossilPort.PortActive) return;
  FossilDtrLow();
  ConsoleDelay(HangupDtrLowMs);
  FossilDtrHigh();
  // Still connected: ask the modem itself to drop the line.
  if (FossilCarrier()) FossilSendString(ShortFrom("+++"));
}
