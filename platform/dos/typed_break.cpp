// A typed Ctrl-C on DOS: the keyboard interrupt stores it in the BIOS keyboard buffer like any
// key (ASCII 03h), and a DOS that looks at the keyboard only during console calls (DOSBox's
// never does during file calls) would never see it. So every break check looks for one in the
// buffer and takes out just that key; the keys around it stay, in their order.
#include "platform/ctrl_break.h"
#include "platform/dos/interrupts.h"

namespace {

constexpr uint16_t BiosDataSegment = 0x40;
constexpr uint16_t HeadOffset = 0x1A;   // the next key to be read
constexpr uint16_t TailOffset = 0x1C;   // where the next key goes
constexpr uint16_t StartOffset = 0x80;  // the buffer's bounds (AT BIOS)
constexpr uint16_t EndOffset = 0x82;
constexpr uint16_t DefaultStart = 0x1E;  // the PC's own 16-key buffer
constexpr uint16_t DefaultEnd = 0x3E;
constexpr uint8_t CtrlC = 0x03;

uint16_t Peek(uint16_t offset) {
  return DosPeekWord(BiosDataSegment, offset);
}

}  // namespace

void CtrlBreakHostPoll() {
  // Nothing waiting, as nearly always: two reads.
  if (Peek(HeadOffset) == Peek(TailOffset)) return;
  uint16_t flags;
  asm volatile("pushfw\n\tpopw %0\n\tcli" : "=r"(flags) : : "memory");
  uint16_t start = Peek(StartOffset);
  uint16_t end = Peek(EndOffset);
  const uint16_t head = Peek(HeadOffset);
  const uint16_t tail = Peek(TailOffset);
  // An older BIOS without the bounds, or bounds the keys are not in: the PC's own buffer.
  const auto inside = [&](uint16_t at) { return at >= start && at < end && (at - start) % 2 == 0; };
  if (start >= end || !inside(head) || !inside(tail)) {
    start = DefaultStart;
    end = DefaultEnd;
  }
  const auto next = [&](uint16_t at) {
    at = static_cast<uint16_t>(at + 2);
    return at >= end ? start : at;
  };
  if (inside(head) && inside(tail)) {
    uint16_t at = head;
    while (at != tail && static_cast<uint8_t>(Peek(at)) != CtrlC) at = next(at);
    if (at != tail) {
      // The keys behind it move up by one.
      for (uint16_t from = next(at); from != tail; from = next(from)) {
        DosPokeWord(BiosDataSegment, at, Peek(from));
        at = from;
      }
      DosPokeWord(BiosDataSegment, TailOffset, at);
      CtrlBreakPressed = 1;
    }
  }
  if ((flags & 0x200) != 0) asm volatile("sti" : : : "memory");
}
