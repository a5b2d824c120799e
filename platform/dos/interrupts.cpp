// Far memory and interrupt vectors: the only code that loads ES with another segment, and it
// puts ours back before the compiler sees it again.
#include "platform/dos/interrupts.h"

DosVector DosGetVector(uint8_t number) {
  DosVector vector;
  asm volatile(
      "pushw %%es\n\t"
      "int $0x21\n\t"
      "movw %%es, %%dx\n\t"
      "popw %%es"
      : "=b"(vector.Offset), "=d"(vector.Segment)
      : "a"(static_cast<uint16_t>(0x3500 | number))
      : "memory", "cc");
  return vector;
}

void DosSetVector(uint8_t number, DosVector vector) {
  asm volatile(
      "pushw %%ds\n\t"
      "movw %[segment], %%ds\n\t"
      "int $0x21\n\t"
      "popw %%ds"
      :
      : "a"(static_cast<uint16_t>(0x2500 | number)),
        "d"(vector.Offset), [segment] "r"(vector.Segment)
      : "memory", "cc");
}

void DosSetHandler(uint8_t number, void (*handler)()) {
  DosVector vector;
  vector.Offset = DosOffset(handler);
  vector.Segment = DosOwnSegment();
  DosSetVector(number, vector);
}

void DosCopyOut(uint16_t segment, uint16_t offset, const void* from, uint16_t words) {
  // The string instructions count in ECX here: all of it must hold the count.
  uint32_t count = words;
  // The copy addresses through all of EDI, so the 16-bit offset is zero-extended; stale upper bits
  // would send the words elsewhere.
  asm volatile(
      "pushw %%es\n\t"
      "movw %[segment], %%es\n\t"
      "movzwl %[offset], %%edi\n\t"
      "rep movsw\n\t"
      "popw %%es"
      : "+S"(from), "+c"(count)
      : [segment] "r"(segment), [offset] "r"(offset)
      : "edi", "memory");
}

// The mirror of DosCopyOut: here the source is foreign, so DS is switched, while ES already points
// at our segment for the destination.
void DosCopyIn(void* to, uint16_t segment, uint16_t offset, uint16_t words) {
  uint32_t count = words;
  asm volatile(
      "pushw %%ds\n\t"
      "movw %[segment], %%ds\n\t"
      "movzwl %[offset], %%esi\n\t"
      "rep movsw\n\t"
      "popw %%ds"
      : "+D"(to), "+c"(count)
      : [segment] "r"(segment), [offset] "r"(offset)
      : "esi", "memory");
}

uint16_t DosBiosTicks() {
  return DosPeekWord(0x40, 0x6C);
}

// The latch freezes the count, so the two reads, low byte first, give halves of the same moment.
uint16_t DosTimerCount() {
  uint8_t low;
  uint8_t high;
  asm volatile("outb %%al, $0x43" : : "a"(static_cast<uint8_t>(0)));  // latch channel 0
  asm volatile("inb $0x40, %0" : "=a"(low));
  asm volatile("inb $0x40, %0" : "=a"(high));
  return static_cast<uint16_t>(low | high << 8);
}

uint32_t DosTimerNow() {
  for (;;) {
    const uint16_t before = DosBiosTicks();
    const uint16_t count = DosTimerCount();
    // A tick between the two reads: the count belongs to either; read both again.
    if (DosBiosTicks() != before) continue;
    // The count runs down, so its negation is the time since the tick: tick 2 with count 65000
    // gives 2 * 65536 + 536 = 131608. A count of 0 adds nothing.
    return (static_cast<uint32_t>(before) << 16) + static_cast<uint16_t>(0 - count);
  }
}
