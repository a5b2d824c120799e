// The anchor test. The scan never looks back: on a mismatch the counter restarts and the
// breaking character is not compared with the pattern's first character again.
#include "patcher/contains_text.h"

#include <cstring>

namespace {

// Only a-z change; code page 437 letters stay as they are.
inline unsigned char UpCase(unsigned char ch) {
  return static_cast<unsigned char>(ch - 'a') < 26u ? static_cast<unsigned char>(ch - 32) : ch;
}

// The first position from i whose byte upper-cases to first. For a letter both cases differ
// only in bit 5, so (byte | 20h) == (first | 20h) is the same test; other bytes must be equal.
// Eight bytes at a time, as nearly every byte of a line is skipped here.
size_t SkipToFirst(const unsigned char* data, size_t i, size_t length, unsigned char first) {
  const bool letter = static_cast<unsigned char>(first - 'A') < 26u;
  const unsigned char fold = letter ? 0x20 : 0x00;
  const unsigned char target = static_cast<unsigned char>(first | fold);
  constexpr uint64_t Ones = 0x0101010101010101ull;
  constexpr uint64_t Highs = 0x8080808080808080ull;
  const uint64_t foldWord = Ones * fold;
  const uint64_t targetWord = Ones * target;
  for (; i + 8 <= length; i += 8) {
    uint64_t word;
    memcpy(&word, data + i, sizeof word);
    const uint64_t diff = (word | foldWord) ^ targetWord;  // a zero byte marks a candidate
    if (((diff - Ones) & ~diff & Highs) != 0) break;
  }
  while (i < length && (data[i] | fold) != target) ++i;
  return i;
}

}  // namespace

void ContainsTextFeed(TextMatch& match, const ShortText& pattern, const unsigned char* data,
                      size_t length) {
  // Once an occurrence is complete nothing later in the line can change the answer.
  if (match.found || pattern.length == 0) return;
  const unsigned char* pat = pattern.chars;
  const unsigned char first = UpCase(pat[0]);
  const unsigned patternLength = pattern.length;
  unsigned m = match.matched;
  size_t i = 0;
  while (i < length) {
    if (m == 0) {
      i = SkipToFirst(data, i, length, first);
      if (i == length) break;
      ++i;
      m = 1;
    } else if (UpCase(data[i++]) == UpCase(pat[m])) {
      ++m;
    } else {
      m = 0;
      continue;
    }
    if (m == patternLength) {
      match.found = true;
      match.matched = 0;
      return;
    }
  }
  match.matched = static_cast<uint8_t>(m);
}

bool ContainsText(ShortText line, ShortText pattern) {
  if (line.length == 0) return false;
  TextMatch match;
  ContainsTextFeed(match, pattern, line.chars, line.length);
  return match.found;
}
