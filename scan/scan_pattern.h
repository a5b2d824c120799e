#pragma once
// What the pattern scans take and give: a pattern made ready for the search, and a run of whole
// lines in front of its first occurrence.
#include <cstddef>
#include <cstdint>

#include "platform/short_string.h"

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

// Does ch equal the pattern's character k, a-z folded?
inline bool TextPatternFits(const TextPattern& pattern, size_t k, unsigned char ch) {
  return static_cast<unsigned char>(ch | pattern.fold[k]) == pattern.want[k];
}

// Does the whole pattern lie at at?
inline bool TextPatternAt(const TextPattern& pattern, const unsigned char* at) {
  for (unsigned k = 0; k < pattern.length; ++k) {
    if (!TextPatternFits(pattern, k, at[k])) return false;
  }
  return true;
}

// Whole lines to copy at once: their bytes, line ends included, and how many they are.
struct LineRun {
  size_t length = 0;
  size_t lines = 0;
};
