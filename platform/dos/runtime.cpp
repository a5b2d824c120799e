// The little that a freestanding program needs from a C runtime: the memory and string calls
// the compiler and the shared code make, and the static constructors. Every segment register
// holds our one segment, so the string instructions work on plain pointers.
#include <cstddef>
#include <cstdint>

#include "platform/dos/interrupts.h"

extern "C" {

void* memcpy(void* to, const void* from, size_t count) {
  void* result = to;
  size_t words = count / 4;
  size_t rest = count % 4;
  asm volatile("rep movsl\n\tmovl %[rest], %%ecx\n\trep movsb"
               : "+D"(to), "+S"(from), "+c"(words)
               : [rest] "r"(rest)
               : "memory");
  return result;
}

void* memmove(void* to, const void* from, size_t count) {
  auto* target = static_cast<unsigned char*>(to);
  const auto* source = static_cast<const unsigned char*>(from);
  if (target <= source || target >= source + count) return memcpy(to, from, count);
  // Overlapping with the target above: from the end down.
  const unsigned char* last = source + count - 1;
  unsigned char* lastTarget = target + count - 1;
  asm volatile("std\n\trep movsb\n\tcld" : "+D"(lastTarget), "+S"(last), "+c"(count) : : "memory");
  return to;
}

void* memset(void* to, int value, size_t count) {
  void* result = to;
  asm volatile("rep stosb" : "+D"(to), "+c"(count) : "a"(value) : "memory");
  return result;
}

int memcmp(const void* a, const void* b, size_t count) {
  if (count == 0) return 0;
  const auto* left = static_cast<const unsigned char*>(a);
  const auto* right = static_cast<const unsigned char*>(b);
  // The string compare stops one past the first difference.
  asm volatile("repe cmpsb" : "+S"(left), "+D"(right), "+c"(count) : : "memory", "cc");
  const unsigned char l = left[-1];
  const unsigned char r = right[-1];
  return l == r ? 0 : (l < r ? -1 : 1);
}

void* memchr(const void* from, int value, size_t count) {
  if (count == 0) return nullptr;
  const auto* at = static_cast<const unsigned char*>(from);
  // The string scan stops one past the byte found, or at the end.
  asm volatile("repne scasb" : "+D"(at), "+c"(count) : "a"(value) : "memory", "cc");
  const unsigned char* last = at - 1;
  return *last == static_cast<unsigned char>(value) ? const_cast<unsigned char*>(last) : nullptr;
}

size_t strlen(const char* text) {
  size_t length = 0;
  while (text[length] != '\0') ++length;
  return length;
}

// The DOS environment: "NAME=value" strings at the segment in PSP:2Ch, an empty one at the end.
// The value is copied into our segment.
char* getenv(const char* name) {
  static char value[128];
  constexpr uint16_t EnvironmentSegmentOffset = 0x2C;  // in the PSP
  const uint16_t segment = DosPeekWord(DosOwnSegment(), EnvironmentSegmentOffset);
  if (segment == 0) return nullptr;
  uint16_t at = 0;
  auto next = [&]() { return static_cast<char>(DosPeekByte(segment, at++)); };
  for (char ch = next(); ch != '\0'; ch = next()) {
    // Compare the name, then copy the value, a byte at a time.
    const char* wanted = name;
    while (*wanted != '\0' && ch == *wanted) {
      ++wanted;
      ch = next();
    }
    if (*wanted == '\0' && ch == '=') {
      size_t length = 0;
      for (ch = next(); ch != '\0' && length + 1 < sizeof value; ch = next()) {
        value[length++] = ch;
      }
      value[length] = '\0';
      return value;
    }
    while (ch != '\0') ch = next();
  }
  return nullptr;
}

using Constructor = void (*)();
extern Constructor __init_array_start[];
extern Constructor __init_array_end[];

void DosRunConstructors() {
  for (Constructor* each = __init_array_start; each != __init_array_end; ++each) (*each)();
}

// main's arguments. DOS hands a program only the tail of its command line, in the PSP (the
// length at 80h, the text from 81h, a CR after it); the words are split at blanks and tabs, and
// argv[0] is the program's name, which the tail does not hold.
constexpr int DosMaxArguments = 16;  // more words are dropped
char DosArgumentText[128];
char DosProgramName[] = "RZPATCH";
char* DosArguments[DosMaxArguments + 2];

int DosCommandArguments(const unsigned char* tail) {
  int count = 0;
  DosArguments[count++] = DosProgramName;
  const unsigned length = tail[0] < 127 ? tail[0] : 127;
  unsigned used = 0;
  bool inWord = false;
  for (unsigned i = 0; i < length; ++i) {
    const unsigned char ch = tail[1 + i];
    if (ch == '\r') break;
    if (ch == ' ' || ch == '\t') {
      if (inWord) DosArgumentText[used++] = '\0';
      inWord = false;
      continue;
    }
    if (!inWord) {
      if (count == DosMaxArguments + 1) break;
      DosArguments[count++] = DosArgumentText + used;
      inWord = true;
    }
    DosArgumentText[used++] = static_cast<char>(ch);
  }
  DosArgumentText[used] = '\0';
  DosArguments[count] = nullptr;
  return count;
}

}  // extern "C"

// 64-bit division, which GCC calls for on a 32-bit target: shift and subtract, a bit at a time.
// Only the presenter's frame length uses it, once per run.
namespace {

uint64_t DivideUnsigned(uint64_t dividend, uint64_t divisor, uint64_t* remainder) {
  uint64_t quotient = 0;
  uint64_t rest = 0;
  for (int bit = 63; bit >= 0; --bit) {
    rest = (rest << 1) | ((dividend >> bit) & 1);
    if (rest >= divisor) {
      rest -= divisor;
      quotient |= uint64_t{1} << bit;
    }
  }
  if (remainder != nullptr) *remainder = rest;
  return quotient;
}

uint64_t Magnitude(int64_t value) {
  return value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
}

}  // namespace

extern "C" {

uint64_t __udivdi3(uint64_t dividend, uint64_t divisor) {
  return DivideUnsigned(dividend, divisor, nullptr);
}

uint64_t __umoddi3(uint64_t dividend, uint64_t divisor) {
  uint64_t remainder = 0;
  DivideUnsigned(dividend, divisor, &remainder);
  return remainder;
}

int64_t __divdi3(int64_t dividend, int64_t divisor) {
  const uint64_t quotient = DivideUnsigned(Magnitude(dividend), Magnitude(divisor), nullptr);
  const bool negative = (dividend < 0) != (divisor < 0);
  return negative ? -static_cast<int64_t>(quotient) : static_cast<int64_t>(quotient);
}

int64_t __moddi3(int64_t dividend, int64_t divisor) {
  uint64_t remainder = 0;
  DivideUnsigned(Magnitude(dividend), Magnitude(divisor), &remainder);
  return dividend < 0 ? -static_cast<int64_t>(remainder) : static_cast<int64_t>(remainder);
}

}  // extern "C"
