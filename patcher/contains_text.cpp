// The anchor test. The scan never looks back: on a mismatch the counter restarts and the
// breaking character is not compared with the pattern's first character again.
#include "patcher/contains_text.h"

namespace {

// Only a-z change; code page 437 letters stay as they are.
inline unsigned char UpCase(unsigned char ch) {
  return static_cast<unsigned char>(ch - 'a') < 26u ? static_cast<unsigned char>(ch - 32) : ch;
}

}  // namespace

void ContainsTextFeed(TextMatch& match, const ShortText& pattern, const unsigned char* data,
                      size_t length) {
  // Once an occurrence is complete nothing later in the line can change the answer.
  if (match.found || pattern.length == 0) return;
  const unsigned char* pat = pattern.chars;
  const unsigned first = UpCase(pat[0]);
  const unsigned patternLength = pattern.length;
  unsigned m = match.matched;
  size_t i = 0;
  while (i < length) {
    if (m == 0) {
      // Nothing matched yet: skip straight to the next candidate for the first character.
      while (i < length && UpCase(data[i]) != first) ++i;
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
