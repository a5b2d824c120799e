// The pattern searches on their own, at every level: near misses that differ from a pattern in
// exactly one position, for every position of both patterns the copy loop looks for, at the
// start, in the middle and at the end of a block of thirty-two and across its edge. The copy
// loop checks every candidate again, so a vector filter that lets a near miss through or drops
// an occurrence could hide behind it; here nothing checks again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scan/scan_lines.h"
#include "scan/tests/scan_each_level.h"

namespace {

const unsigned char* Data(const std::string& text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

const std::string Patterns[] = {"CASE \"RC\"", "rpr$ = \"\""};

bool IsLetter(char ch) {
  return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
}

// The pattern with character k replaced by bytes that do not fit it: a neighbour, and for a
// character that is no letter also the byte that differs from it in bit 5 alone, which only a
// letter may.
std::vector<std::string> NearMisses(const std::string& pattern, size_t k) {
  std::vector<std::string> misses;
  std::string miss = pattern;
  miss[k] = static_cast<char>(pattern[k] ^ 0x01);
  misses.push_back(miss);
  if (!IsLetter(pattern[k])) {
    miss[k] = static_cast<char>(pattern[k] ^ 0x20);
    misses.push_back(miss);
  }
  return misses;
}

// The pattern with its letters in the other case, which fits it.
std::string OtherCase(const std::string& pattern) {
  std::string other = pattern;
  for (char& ch : other) {
    if (IsLetter(ch)) ch = static_cast<char>(ch ^ 0x20);
  }
  return other;
}

// Where a text of the given length goes in the blocks of thirty-two: at a block's start, in
// its middle, ending at its end, and across its edge at every cut; in the first block, and in a
// later one that the loops taking sixty-four bytes at a time reach.
std::vector<size_t> Places(size_t length) {
  std::vector<size_t> places;
  for (size_t block : {size_t{0}, size_t{32}, size_t{128}, size_t{160}}) {
    places.push_back(block);
    places.push_back(block + 12);
    places.push_back(block + 32 - length);
    for (size_t cut = 1; cut < length; ++cut) places.push_back(block + 32 - length + cut);
  }
  return places;
}

// A line of blanks and other bytes that fit no character of the patterns, with text at place,
// and a CR LF; the data goes on for more blocks after it.
std::string LineWith(const std::string& text, size_t place) {
  std::string line(256, '.');
  for (size_t i = 0; i < line.size(); i += 7) line[i] = 'x';
  line.replace(place, text.size(), text);
  line += "\r\n";
  return line;
}

struct Searched {
  size_t Found;  // FindText
  LineRun Run;   // LinesBeforePattern, CR LF
};

Searched Search(const TextPattern& pattern, const std::string& bytes) {
  return {FindText(pattern, Data(bytes), bytes.size()),
          LinesBeforePattern(pattern, Data(bytes), bytes.size(), TextLineEnd::CrLf)};
}

TEST(PatternSearch, NearMissesInEveryPositionAreNoOccurrence) {
  rztest::ForEachSimdLevel([](SimdLevel) {
    for (const std::string& pattern : Patterns) {
      const TextPattern prepared = TextPatternOf(ShortFrom(pattern.c_str()));
      for (size_t k = 0; k < pattern.size(); ++k) {
        for (const std::string& miss : NearMisses(pattern, k)) {
          for (size_t place : Places(pattern.size())) {
            // The near miss in the first line, the same line once more after it.
            const std::string line = LineWith(miss, place);
            const std::string bytes = line + line;
            const Searched searched = Search(prepared, bytes);
            ASSERT_EQ(searched.Found, bytes.size())
                << testing::PrintToString(miss) << " at " << place;
            ASSERT_EQ(searched.Run.Lines, 2u) << testing::PrintToString(miss) << " at " << place;
            ASSERT_EQ(searched.Run.Length, bytes.size());
            EXPECT_EQ(FindTextPortable(prepared, Data(bytes), bytes.size()), bytes.size());
          }
        }
      }
    }
  });
}

TEST(PatternSearch, TheOccurrenceBehindNearMissesIsFound) {
  rztest::ForEachSimdLevel([](SimdLevel) {
    for (const std::string& pattern : Patterns) {
      const TextPattern prepared = TextPatternOf(ShortFrom(pattern.c_str()));
      for (const std::string& occurrence : {pattern, OtherCase(pattern)}) {
        for (size_t k = 0; k < pattern.size(); ++k) {
          for (size_t place : Places(pattern.size())) {
            // A near miss in the first line, the occurrence in the same place of the second.
            const std::string first = LineWith(NearMisses(pattern, k).back(), place);
            const std::string bytes = first + LineWith(occurrence, place);
            const Searched searched = Search(prepared, bytes);
            ASSERT_EQ(searched.Found, first.size() + place)
                << testing::PrintToString(occurrence) << " at " << place << ", miss at " << k;
            ASSERT_EQ(searched.Run.Lines, 1u) << place;
            ASSERT_EQ(searched.Run.Length, first.size());
            // The occurrence alone, in the first line.
            const std::string alone = LineWith(occurrence, place) + first;
            ASSERT_EQ(FindText(prepared, Data(alone), alone.size()), place);
            ASSERT_EQ(
                LinesBeforePattern(prepared, Data(alone), alone.size(), TextLineEnd::CrLf).Lines,
                0u);
          }
        }
      }
    }
  });
}

}  // namespace
