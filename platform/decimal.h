#pragma once
// Decimal text of an integer in a fixed buffer: for SGR numbers, cursor positions, exit codes
// and error codes. Nothing is allocated.
#include <cstddef>
#include <cstdint>

#include "platform/short_string.h"

struct DecimalDigits {
  char Chars[11] = {};  // "-2147483648" is the longest
  uint8_t Length = 0;
};

// No leading spaces; a leading "-" when negative; zeros in front up to minDigits digits (at
// most 10).
constexpr DecimalDigits FormatDecimal(int32_t value, int minDigits = 1) {
  // Unsigned magnitude, so that the most negative value needs no overflowing negation.
  uint32_t magnitude = static_cast<uint32_t>(value);
  if (value < 0) magnitude = 0u - magnitude;
  char reversed[10] = {};
  int count = 0;
  do {
    reversed[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  while (count < minDigits && count < 10) reversed[count++] = '0';
  DecimalDigits digits;
  if (value < 0) digits.Chars[digits.Length++] = '-';
  while (count > 0) digits.Chars[digits.Length++] = reversed[--count];
  return digits;
}

template <size_t Capacity>
constexpr void ShortAppendDecimal(ShortString<Capacity>& text, int32_t value) {
  const DecimalDigits digits = FormatDecimal(value);
  for (int i = 0; i < digits.Length; ++i) {
    ShortAppend(text, static_cast<unsigned char>(digits.Chars[i]));
  }
}
