#pragma once
// The case-insensitive (a-z only) line test that finds the anchor. A mismatch restarts the
// match without testing the breaking character again, so "CCASE "RC"" does not contain
// "CASE "RC"". The scan is kept as a small state so that a line can be fed in pieces.
#include <cstddef>
#include <cstdint>

#include "platform/short_string.h"

struct TextMatch {
  uint8_t matched = 0;  // characters of the pattern matched so far
  bool found = false;   // an occurrence was completed
};

// A pattern made ready for the search once. A byte b equals pattern character k, a-z folded,
// exactly when (b | fold[k]) == want[k]: for a letter both cases differ only in bit 5.
struct TextPattern {
  uint8_t length = 0;
  unsigned char fold[255] = {};  // 20h for a letter, else 0
  unsigned char want[255] = {};  // the lower-case letter, or the byte itself
};

constexpr TextPattern TextPatternOf(const ShortText& pattern) {
  TextPattern prepared;
  prepared.length = pattern.length;
  for (int k = 0; k < pattern.length; ++k) {
    const unsigned char ch = pattern.chars[k];
    const bool letter = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
    prepared.fold[k] = letter ? 0x20 : 0x00;
    prepared.want[k] = static_cast<unsigned char>(ch | prepared.fold[k]);
  }
  return prepared;
}

// Feeds more characters of the same line; pattern must not be empty. lineEnds tells that this
// piece ends the line: the partial match at its end is then not worked out (matched is 0).
void ContainsTextFeed(TextMatch& match, const TextPattern& pattern, const unsigned char* data,
                      size_t length, bool lineEnds = false);
// The same, preparing the pattern on each call.
void ContainsTextFeed(TextMatch& match, const ShortText& pattern, const unsigned char* data,
                      size_t length);

bool ContainsText(ShortText line, ShortText pattern);

// Where the first occurrence of the pattern in data begins, a-z folded and without the restart
// rule, or length when there is none. Every occurrence the line test finds is one of these.
// It takes sixteen or thirty-two starts at a time where the host has SSE2 or AVX2
// (platform/simd_level.h); the portable byte loop gives the same results.
size_t FindText(const TextPattern& pattern, const unsigned char* data, size_t length);
size_t FindTextPortable(const TextPattern& pattern, const unsigned char* data, size_t length);
