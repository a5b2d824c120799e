#pragma once
// Software interrupts of DOS and the BIOS from C++. The registers go in and come back whole;
// carry is the carry flag after the call (DOS: the call failed, AX holds the error number).
// ES is not touched, so the compiler's assumption ES = DS holds across every call.
#include <cstdint>

struct DosRegisters {
  uint16_t Ax = 0;
  uint16_t Bx = 0;
  uint16_t Cx = 0;
  uint16_t Dx = 0;
  uint16_t Si = 0;
  uint16_t Di = 0;
  bool Carry = false;
};

template <uint8_t Vector>
inline void DosInterrupt(DosRegisters& registers) {
  asm volatile("int %[vector]"
               : "+a"(registers.Ax), "+b"(registers.Bx), "+c"(registers.Cx), "+d"(registers.Dx),
                 "+S"(registers.Si), "+D"(registers.Di), "=@ccc"(registers.Carry)
               : [vector] "i"(Vector)
               : "memory");
}

// int 21h with AH = function.
inline DosRegisters DosCall(uint8_t function, DosRegisters registers) {
  registers.Ax = static_cast<uint16_t>((registers.Ax & 0x00FF) | (function << 8));
  DosInterrupt<0x21>(registers);
  return registers;
}

// The 16-bit offset of an object in our one segment, for DX, SI and the like.
template <typename T>
inline uint16_t DosOffset(T* pointer) {
  return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(pointer));
}

// Interrupt vectors (int 21h 35h and 25h), as segment:offset.
struct DosVector {
  uint16_t Offset = 0;
  uint16_t Segment = 0;
};
DosVector DosGetVector(uint8_t number);
void DosSetVector(uint8_t number, DosVector vector);
// A handler of ours, in our segment.
void DosSetHandler(uint8_t number, void (*handler)());

// The segment we run in (CS = DS = ES = SS).
inline uint16_t DosOwnSegment() {
  uint16_t segment;
  asm("movw %%cs, %0" : "=r"(segment));
  return segment;
}

// A word or byte at segment:offset, outside our segment (video memory, the BIOS data area).
// Inline, for the runtime too, which links nothing else.
inline uint16_t DosPeekWord(uint16_t segment, uint16_t offset) {
  uint16_t value;
  asm volatile(
      "pushw %%es\n\t"
      "movw %[segment], %%es\n\t"
      "movw %%es:(%[offset]), %[value]\n\t"
      "popw %%es"
      : [value] "=r"(value)
      : [segment] "r"(segment), [offset] "b"(offset)
      : "memory");
  return value;
}

inline uint8_t DosPeekByte(uint16_t segment, uint16_t offset) {
  uint8_t value;
  asm volatile(
      "pushw %%es\n\t"
      "movw %[segment], %%es\n\t"
      "movb %%es:(%[offset]), %[value]\n\t"
      "popw %%es"
      : [value] "=q"(value)
      : [segment] "r"(segment), [offset] "b"(offset)
      : "memory");
  return value;
}
inline void DosPokeWord(uint16_t segment, uint16_t offset, uint16_t value) {
  asm volatile(
      "pushw %%es\n\t"
      "movw %[segment], %%es\n\t"
      "movw %[value], %%es:(%[offset])\n\t"
      "popw %%es"
      :
      : [segment] "r"(segment), [offset] "b"(offset), [value] "r"(value)
      : "memory");
}
// count words from our memory to segment:offset, or back.
void DosCopyOut(uint16_t segment, uint16_t offset, const void* from, uint16_t words);
void DosCopyIn(void* to, uint16_t segment, uint16_t offset, uint16_t words);

// The BIOS tick count (18.2 a second), from the BIOS data area.
uint16_t DosBiosTicks();
// Channel 0 of the timer chip: it counts down from 65536 once per BIOS tick, 1,193,182 a second.
constexpr uint32_t DosTimerCountsPerSecond = 1193182;
uint16_t DosTimerCount();
// The BIOS ticks and the count within the tick as one number of timer counts; it wraps with
// the tick count's low 16 bits.
uint32_t DosTimerNow();
