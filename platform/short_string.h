#pragma once
// Length-prefixed text of at most Capacity bytes (code page 437), passed by value.
// Storing past the capacity cuts the text; nothing is ever allocated.
#include <cstddef>
#include <cstdint>

template <size_t Capacity = 255>
struct ShortString {
  static_assert(Capacity > 0 && Capacity <= 255, "a short string holds at most 255 characters");
  uint8_t Length = 0;
  unsigned char Chars[Capacity] = {};
};

using ShortText = ShortString<255>;

template <size_t Capacity>
constexpr void ShortAppend(ShortString<Capacity>& text, unsigned char ch) {
  if (text.Length < Capacity) text.Chars[text.Length++] = ch;
}

template <size_t Capacity>
constexpr void ShortAppend(ShortString<Capacity>& text, const char* tail) {
  for (; *tail != '\0'; ++tail) ShortAppend(text, static_cast<unsigned char>(*tail));
}

template <size_t Capacity, size_t TailCapacity>
constexpr void ShortAppend(ShortString<Capacity>& text, const ShortString<TailCapacity>& tail) {
  for (int i = 0; i < tail.Length; ++i) ShortAppend(text, tail.Chars[i]);
}

// A NUL-terminated literal as a short string; a literal cannot hold byte 0.
template <size_t Capacity = 255>
constexpr ShortString<Capacity> ShortFrom(const char* literal) {
  ShortString<Capacity> text;
  ShortAppend(text, literal);
  return text;
}

template <size_t Capacity>
constexpr ShortString<Capacity> ShortFromBytes(const unsigned char* bytes, size_t count) {
  ShortString<Capacity> text;
  for (size_t i = 0; i < count; ++i) ShortAppend(text, bytes[i]);
  return text;
}
