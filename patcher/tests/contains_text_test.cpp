/*
 * Checks the line test against a naive reference scan and shows that the way a line is cut into
 * pieces does not change the answer. Fixed cases run whole, at every pair of cuts and byte by
 * byte; seeded random lines run whole and in random pieces. ContainsText sees the line at once,
 * while FeedInPieces drives ContainsTextFeed, whose TextMatch carries a partial match from piece
 * to piece. The last test looks at that state directly.
 */
#include "patcher/contains_text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// The longest line made here is a random one of 159 characters with a 9-character pattern
// inserted, 168 in all, so the limit of 255 is not reached.
ShortText Short(const std::string& text) {
  return ShortFromBytes<255>(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

// The scan as the DOS tool wrote it, kept naive on purpose as the reference.
bool ReferenceContains(const std::string& line, const std::string& pattern) {
  auto up = [](unsigned char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; };
  size_t m = 0;
  bool found = false;
  if (line.empty()) return false;
  for (unsigned char c : line) {
    // Without the cast a pattern byte from 80h up would be negative where char is signed, and
    // would never equal the same byte of the line. The pattern must not be empty.
    if (up(c) == up(static_cast<unsigned char>(pattern[m]))) {
      if (++m == pattern.size()) {
        found = true;
        m = 0;
      }
    } else {
      // The breaking character is not compared with pattern[0]. In "CCASE" the second C breaks a
      // match of one and is used up, so the A after it finds nothing begun.
      m = 0;
    }
  }
  return found;
}

bool FeedInPieces(const std::string& line, const std::string& pattern,
                  const std::vector<size_t>& cuts) {
  const ShortText pat = Short(pattern);
  TextMatch match;
  size_t from = 0;
  // Cuts must ascend and stay within the line, or cut - from wraps. A repeated cut feeds an empty
  // piece.
  for (size_t cut : cuts) {
    ContainsTextFeed(match, pat, reinterpret_cast<const unsigned char*>(line.data()) + from,
                     cut - from);
    from = cut;
  }
  ContainsTextFeed(match, pat, reinterpret_cast<const unsigned char*>(line.data()) + from,
                   line.size() - from);
  return match.found;
}

const std::string Rc = "CASE \"RC\"";
const std::string Trigger = "rpr$ = \"\"";

struct Case {
  std::string line;
  std::string pattern;
  bool expected;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << testing::PrintToString(c.line) << " holds " << testing::PrintToString(c.pattern) << ": "
      << c.expected;
}

// The backtick and @ (60h, 40h) and the two brackets (7Bh, 5Bh) differ only in bit 5, just like
// the two cases of a letter, so a fold without a range check would match them.
const Case Cases[] = {
    {"  CASE \"RC\"", Rc, true},
    {"CASE \"RC\"", Rc, true},
    {"case \"rc\"", Rc, true},
    {"cAsE \"Rc\"  ' read a key", Rc, true},
    {"xCASE \"RC\"", Rc, true},
    {"CASE \"RC\": CASE \"RC\"", Rc, true},
    {"CASE  \"RC\"", Rc, false},  // blanks count
    {"CASE \"RCX\"", Rc, false},
    {"CASE \"R", Rc, false},
    {"", Rc, false},
    // A mismatch restarts without a second look at the breaking character.
    {"CCASE \"RC\"", Rc, false},
    {"CASCASE \"RC\"", Rc, false},
    {"CCASE \"RC\" CASE \"RC\"", Rc, true},
    {"    rpr$ = \"\"", Trigger, true},
    {"RPR$ = \"\"", Trigger, true},
    {"rpr$ = \"\"\"", Trigger, true},
    {"xrpr$ = \"\"", Trigger, true},
    {"rrpr$ = \"\"", Trigger, false},
    {"rpr$=\"\"", Trigger, false},
    {"rpr$ = v$", Trigger, false},
    // Only a-z are folded: the neighbours of the range and code page 437 letters are not.
    {"`", "@", false},
    {"{", "[", false},
    {"a", "A", true},
    {"z", "Z", true},
    {"\x84", "\x8E", false},
    {"\x8E", "\x8E", true},
};

class ContainsTextCases : public testing::TestWithParam<Case> {};

TEST_P(ContainsTextCases, WholeLineAndEverySplitAgree) {
  const Case& c = GetParam();
  // Checks the table against the reference first; a wrong expectation stops the case before the
  // real scan is judged by it.
  ASSERT_EQ(ReferenceContains(c.line, c.pattern), c.expected);
  EXPECT_EQ(ContainsText(Short(c.line), Short(c.pattern)), c.expected);
  const size_t n = c.line.size();
  // Equal cuts and cuts at 0 or n are included, so empty pieces come first, in the middle and
  // last. A line of 9 characters gives 55 pairs.
  for (size_t a = 0; a <= n; ++a) {
    for (size_t b = a; b <= n; ++b) {
      EXPECT_EQ(FeedInPieces(c.line, c.pattern, {a, b}), c.expected) << "cuts " << a << "," << b;
    }
  }
  std::vector<size_t> bytes;
  for (size_t i = 1; i < n; ++i) bytes.push_back(i);
  EXPECT_EQ(FeedInPieces(c.line, c.pattern, bytes), c.expected) << "byte by byte";
}

INSTANTIATE_TEST_SUITE_P(Lines, ContainsTextCases, testing::ValuesIn(Cases));

// Dense lines of the patterns' own letters hit the restart rule often; long sparse ones take
// the word-at-a-time skip, with near misses (bit 5 or bit 7 apart from C, c, R, r) in it.
TEST(ContainsTextRandom, MatchesReferenceInAnySplit) {
  // The fixed seed yields the same lines on every run, so a failure can be repeated.
  std::mt19937 rng(1234);
  const std::string dense = "CASE \"Rcaserp$=x";
  const std::string sparse = std::string(40, 'x') + "Cr \"\xC3\xE3\x83\xD2\xF2\x52\x72";
  for (int round = 0; round < 40000; ++round) {
    const std::string& alphabet = round % 2 ? dense : sparse;
    std::string line;
    const size_t length = rng() % (round % 2 ? 40 : 160);
    for (size_t i = 0; i < length; ++i) line += alphabet[rng() % alphabet.size()];
    // Among every fifth rounds, multiples of 15 get the trigger and the others, such as 5 and 10,
    // the RC pattern. An empty line is left out because rng() % 0 is undefined.
    if (round % 5 == 0 && length > 0) line.insert(rng() % length, round % 3 ? Rc : Trigger);
    for (const std::string& pattern : {Rc, Trigger}) {
      const bool expected = ReferenceContains(line, pattern);
      ASSERT_EQ(ContainsText(Short(line), Short(pattern)), expected) << line;
      std::vector<size_t> cuts;
      size_t at = 0;
      while (at < line.size()) {
        // A step of 0 gives an empty piece. The last cut is clamped to the line's size, so the
        // closing feed is empty too.
        at += rng() % 12;
        cuts.push_back(std::min(at, line.size()));
      }
      ASSERT_EQ(FeedInPieces(line, pattern, cuts), expected) << line;
    }
  }
}

TEST(ContainsTextFeed, PartialMatchCarriesOverAndFoundStays) {
  const ShortText pat = Short(Trigger);
  TextMatch match;
  ContainsTextFeed(match, pat, reinterpret_cast<const unsigned char*>("x rpr$ ="), 8);
  EXPECT_FALSE(match.found);
  EXPECT_EQ(match.matched, 6);
  // An empty piece, even with a null pointer, must leave the partial match as it was.
  ContainsTextFeed(match, pat, nullptr, 0);
  EXPECT_EQ(match.matched, 6);
  ContainsTextFeed(match, pat, reinterpret_cast<const unsigned char*>(" \"\""), 3);
  EXPECT_TRUE(match.found);
  // A found match is not cleared by later text, so each line needs a fresh TextMatch.
  ContainsTextFeed(match, pat, reinterpret_cast<const unsigned char*>("zzz"), 3);
  EXPECT_TRUE(match.found);
}

}  // namespace
