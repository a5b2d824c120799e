#pragma once
// What the pattern scans take and give: a pattern made ready for the search, and a run of whole
// lines in front of its first occurrence.
#include <cstddef>
#include <cstdint>

#include "platform/short_string.h"

// A pattern made ready for the search once. A byte b equals pattern character k, a-z folded,
// exactly when (b | fold[k]) == want[k]: for a letter both cases differ only in bit 5.
struct TextPattern {
  uint8_t Length = 0;
  unsigned char Fold[255] = {};  // 20h for a letter, else 0
  unsigned char Want[255] = {};  // the lower-case letter, or the byte itself
};

constexpr TextPattern TextPatternOf(const ShortText& pattern) {
  TextPattern prepared;
  prepared.Length = pattern.Length;
  for (int k = 0; k < pattern.Length; ++k) {
    const unsigned char ch = pattern.Chars[k];
    const bool letter = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
    prepared.Fold[k] = letter ? 0x20 : 0x00;
    prepared.Want[k] = static_cast<unsigned char>(ch | prepared.Fold[k]);
  }
  return prepared;
}

// Does ch equal the pattern's character k, a-z folded?
inline bool TextPatternFits(const TextPattern& pattern, size_t k, unsigned char ch) {
  return static_cast<unsigned char>(ch | pattern.Fold[k]) == pattern.Want[k];
}

// Does the whole pattern lie at at?
inline bool TextPatternAt(const TextPattern& pattern, const unsigned char* at) {
  for (unsigned k = 0; k < pattern.Length; ++k) {
    if (!TextPatternFits(pattern, k, at[k])) return false;
  }
  return true;
}

// Whole lines to copy at once: their bytes, line ends included, and how many they are.
struct LineRun {
  size_t Length = 0;
  size_t Lines = 0;
};
