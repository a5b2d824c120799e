#pragma once
// The anchor test as a plain character-by-character scan, kept naive on purpose: the reference the
// fast scan and the copy loop are compared with.
#include <string>

namespace rztest {

inline bool ReferenceContains(const std::string& line, const std::string& pattern) {
  auto up = [](unsigned char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; };
  size_t m = 0;
  bool found = false;
  for (char ch : line) {
    const auto c = static_cast<unsigned char>(ch);
    if (up(c) == up(static_cast<unsigned char>(pattern[m]))) {
      if (++m == pattern.size()) {
        found = true;
        m = 0;
      }
    } else {
      m = 0;
    }
  }
  return found;
}

// The first place where the pattern lies in the text, a-z folded, searched naively; the text's
// size when there is none.
inline size_t ReferenceFind(const std::string& text, const std::string& pattern) {
  auto up = [](unsigned char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; };
  for (size_t at = 0; at + pattern.size() <= text.size(); ++at) {
    size_t k = 0;
    while (k < pattern.size() && up(static_cast<unsigned char>(text[at + k])) ==
                                     up(static_cast<unsigned char>(pattern[k]))) {
      ++k;
    }
    if (k == pattern.size()) return at;
  }
  return text.size();
}

}  // namespace rztest
