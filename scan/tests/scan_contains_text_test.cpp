#include "scan/scan_contains_text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "scan/scan_lines.h"
#include "scan/tests/scan_each_level.h"
#include "scan/tests/scan_reference.h"

namespace {

ShortText Short(const std::string& text) {
  return ShortFromBytes<255>(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

using rztest::ReferenceContains;

bool FeedInPieces(const std::string& line, const std::string& pattern,
                  const std::vector<size_t>& cuts) {
  const ShortText pat = Short(pattern);
  TextMatch match;
  size_t from = 0;
  for (size_t cut : cuts) {
    ContainsTextFeed(match, pat, reinterpret_cast<const unsigned char*>(line.data()) + from,
                     cut - from);
    from = cut;
  }
  ContainsTextFeed(match, pat, reinterpret_cast<const unsigned char*>(line.data()) + from,
                   line.size() - from);
  return match.Found;
}

const std::string Rc = "CASE \"RC\"";
const std::string Trigger = "rpr$ = \"\"";

struct Case {
  std::string Line;
  std::string Pattern;
  bool Expected;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << testing::PrintToString(c.Line) << " holds " << testing::PrintToString(c.Pattern) << ": "
      << c.Expected;
}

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
    // The ends of both letter ranges fold either way, in the line and in the pattern.
    {"A", "a", true},
    {"Z", "z", true},
    {"a", "a", true},
    {"z", "z", true},
    {"A", "A", true},
    {"Z", "Z", true},
    {"xZaP", "zAp", true},
    {"zApx", "ZaP", true},
    {"xAZazx", "azAZ", true},
    // The bytes just outside them, one bit 5 apart, match only themselves.
    {"@", "`", false},
    {"[", "{", false},
    {"@", "@", true},
    {"[", "[", true},
    {"`", "`", true},
    {"{", "{", true},
    {"@[`{", "@[`{", true},
    {"`{@[", "@[`{", false},
    {"@[`{", "`{@[", false},
    // A letter at one end of the pattern and not at the other: each end folds on its own.
    {"zA@", "Za@", true},
    {"@aZ", "@Az", true},
    {"zA`", "Za@", false},
    {"`aZ", "@Az", false},
};

class ContainsTextCases : public testing::TestWithParam<Case> {};

TEST_P(ContainsTextCases, WholeLineAndEverySplitAgree) {
  const Case& c = GetParam();
  ASSERT_EQ(ReferenceContains(c.Line, c.Pattern), c.Expected);
  EXPECT_EQ(ContainsText(Short(c.Line), Short(c.Pattern)), c.Expected);
  const size_t n = c.Line.size();
  for (size_t a = 0; a <= n; ++a) {
    for (size_t b = a; b <= n; ++b) {
      EXPECT_EQ(FeedInPieces(c.Line, c.Pattern, {a, b}), c.Expected) << "cuts " << a << "," << b;
    }
  }
  std::vector<size_t> bytes;
  for (size_t i = 1; i < n; ++i) bytes.push_back(i);
  EXPECT_EQ(FeedInPieces(c.Line, c.Pattern, bytes), c.Expected) << "byte by byte";
  // Between filler the line is long enough for the search a block at a time.
  const std::string padded = std::string(32, '.') + c.Line + std::string(17, '.');
  ASSERT_EQ(ReferenceContains(padded, c.Pattern), c.Expected) << "the filler takes part";
  EXPECT_EQ(ContainsText(Short(padded), Short(c.Pattern)), c.Expected) << "padded";
}

INSTANTIATE_TEST_SUITE_P(Lines, ContainsTextCases, testing::ValuesIn(Cases));

// Dense lines of the patterns' own letters hit the restart rule often; long sparse ones take
// the word-at-a-time skip, with near misses (bit 5 or bit 7 apart from C, c, R, r) in it.
TEST(ContainsTextRandom, MatchesReferenceInAnySplit) {
  std::mt19937 rng(1234);
  const std::string dense = "CASE \"Rcaserp$=x";
  const std::string sparse = std::string(40, 'x') + "Cr \"\xC3\xE3\x83\xD2\xF2\x52\x72";
  for (int round = 0; round < 40000; ++round) {
    const std::string& alphabet = round % 2 ? dense : sparse;
    std::string line;
    const size_t length = rng() % (round % 2 ? 40 : 160);
    for (size_t i = 0; i < length; ++i) line += alphabet[rng() % alphabet.size()];
    if (round % 5 == 0 && length > 0) line.insert(rng() % length, round % 3 ? Rc : Trigger);
    for (const std::string& pattern : {Rc, Trigger}) {
      const bool expected = ReferenceContains(line, pattern);
      ASSERT_EQ(ContainsText(Short(line), Short(pattern)), expected) << line;
      std::vector<size_t> cuts;
      size_t at = 0;
      while (at < line.size()) {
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
  EXPECT_FALSE(match.Found);
  EXPECT_EQ(match.Matched, 6);
  ContainsTextFeed(match, pat, nullptr, 0);
  EXPECT_EQ(match.Matched, 6);
  ContainsTextFeed(match, pat, reinterpret_cast<const unsigned char*>(" \"\""), 3);
  EXPECT_TRUE(match.Found);
  ContainsTextFeed(match, pat, reinterpret_cast<const unsigned char*>("zzz"), 3);
  EXPECT_TRUE(match.Found);
}

// The scan's counter after each character, kept naive as the reference: found is set when an
// occurrence completes, matched is the counter at the end.
TextMatch ReferenceScan(const std::string& text, const std::string& pattern, TextMatch match) {
  auto up = [](unsigned char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; };
  if (match.Found) return match;
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (up(c) == up(static_cast<unsigned char>(pattern[match.Matched]))) {
      if (++match.Matched == pattern.size()) {
        match.Found = true;
        match.Matched = 0;
        return match;
      }
    } else {
      match.Matched = 0;
    }
  }
  return match;
}

using rztest::ReferenceFind;

const unsigned char* Bytes(const std::string& text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

// Pieces of the patterns, their quirks and near misses.
const std::vector<std::string> Fragments = {
    Rc, Trigger, "case \"rc\"", "RPR$ = \"\"", "CasE \"rC\"",
    // The restart rule misses these, and finds the one after x.
    "CCASE \"RC\"", "rrpr$ = \"\"", "CASCASE \"RC\"", "rprpr$ = \"\"", "xrpr$ = \"\"",
    // Beginnings and near misses.
    "CASE \"R", "rpr$ = \"", "CASE \"RD\"", "rpr$ = \"A\"", "r", "C", "\"",
    // One bit away from a pattern character: bit 5 of a non-letter, bit 7 of a letter.
    "\x02", std::string(1, '\0'), "\xC3", "\xE3", "\xD2", "\xF2", "`", "@",
    // Filler.
    " ", "$", "=", "xy", "abcdefghijklmnop"};

std::string RandomLine(std::mt19937& rng) {
  std::string line;
  const size_t target = rng() % 4 == 0 ? rng() % 400 : rng() % 64;
  while (line.size() < target) {
    if (rng() % 3 == 0) {
      line += Fragments[rng() % Fragments.size()];
    } else {
      line += static_cast<char>("aqzXRrCc \"$=-_."[rng() % 15]);
    }
  }
  // Now and then an occurrence placed across the edge of a 16-byte block.
  if (rng() % 4 == 0 && line.size() > 24) {
    const std::string& word = rng() % 2 ? Rc : Trigger;
    const size_t edge = 16 * (1 + rng() % (line.size() / 16));
    const size_t at = edge - 1 - rng() % word.size();
    line.replace(std::min(at, line.size()), word.size(), word);
  }
  return line;
}

void FeedPieceByPiece();

// Random lines in random pieces against the naive scan: after every piece the counter and the
// answer are the reference's, and the last piece, told that the line ends there, gives the
// same answer. Pieces of one byte, pieces that cut an occurrence, and empty pieces are among
// them.
TEST(ContainsTextFeed, MatchesTheNaiveScanPieceByPiece) {
  rztest::ForEachSimdLevel([](SimdLevel) { FeedPieceByPiece(); });
}

void FeedPieceByPiece() {
  std::mt19937 rng(20240611);
  for (int round = 0; round < 20000; ++round) {
    const std::string line = RandomLine(rng);
    for (const std::string& patternText : {Rc, Trigger}) {
      const TextPattern pattern = TextPatternOf(Short(patternText));
      TextMatch fed;
      TextMatch reference;
      size_t at = 0;
      do {
        const size_t most = rng() % 3 == 0 ? 2 : (rng() % 2 ? 20 : 200);
        const size_t take = std::min<size_t>(rng() % (most + 1), line.size() - at);
        const bool last = at + take == line.size() && rng() % 2 == 0;
        const std::string piece = line.substr(at, take);
        ContainsTextFeed(fed, pattern, Bytes(piece), piece.size(), last);
        reference = ReferenceScan(piece, patternText, reference);
        ASSERT_EQ(fed.Found, reference.Found) << line << " up to " << at + take;
        if (!last) {
          ASSERT_EQ(fed.Matched, reference.Matched) << line << " up to " << at + take;
        }
        at += take;
        if (last) break;
      } while (at < line.size() || rng() % 2 == 0);
      ASSERT_EQ(fed.Found, ReferenceContains(line, patternText)) << line;
    }
  }
}

TEST(ContainsTextFeed, OldCallFormCarriesTheCounter) {
  std::mt19937 rng(77);
  for (int round = 0; round < 3000; ++round) {
    const std::string line = RandomLine(rng);
    TextMatch fed;
    TextMatch reference;
    for (size_t at = 0; at < line.size();) {
      const size_t take = std::min<size_t>(1 + rng() % 24, line.size() - at);
      const std::string piece = line.substr(at, take);
      ContainsTextFeed(fed, Short(Trigger), Bytes(piece), piece.size());
      reference = ReferenceScan(piece, Trigger, reference);
      ASSERT_EQ(fed.Found, reference.Found) << line;
      ASSERT_EQ(fed.Matched, reference.Matched) << line;
      at += take;
    }
  }
}

// Where an occurrence is, and the first of several, at every offset from the start of a block.
// Also at every level, with the portable search beside it, and with patterns of every length
// up to a few blocks, so that every place the candidate test looks at is tried.
TEST(FindText, FindsTheFirstOccurrenceAsANaiveSearch) {
  const std::vector<std::string> patterns = {Rc,
                                             Trigger,
                                             "C",
                                             "\"\"",
                                             "rC",
                                             "Ca\"",
                                             "CASE",
                                             "rpr$=",
                                             "CASE \"",
                                             "\"RC\"",
                                             "cAsE \"rC\" rPr$ = \"\"",
                                             std::string(40, 'c') + "\""};
  rztest::ForEachSimdLevel([&](SimdLevel) {
    std::mt19937 rng(99);
    for (int round = 0; round < 20000; ++round) {
      std::string text = RandomLine(rng);
      if (round % 3 == 0) {
        text = std::string(rng() % 70, 'c') + (round % 2 ? "cAsE \"rC\"" : "RPR$ = \"\"");
        text += std::string(rng() % 20, 'x');
      }
      const std::string& patternText = patterns[static_cast<size_t>(round) % patterns.size()];
      for (const std::string& each : {Rc, Trigger, patternText}) {
        const TextPattern pattern = TextPatternOf(Short(each));
        const size_t from = text.empty() ? 0 : rng() % text.size();
        const size_t expected = ReferenceFind(text.substr(from), each);
        ASSERT_EQ(FindText(pattern, Bytes(text) + from, text.size() - from), expected)
            << text << " from " << from << " for " << each;
        ASSERT_EQ(FindTextPortable(pattern, Bytes(text) + from, text.size() - from), expected)
            << text << " from " << from << " for " << each;
      }
    }
  });
}

// Text where the pattern's first and last characters, or all but one of its characters, fit at
// nearly every start: the candidate test lets much through and the whole comparison decides.
TEST(FindText, DenseNearMissesAndTheOneOccurrenceAmongThem) {
  const std::vector<std::string> units = {
      "cccccccc\"\"\"\"\"\"\"\"", "CASE \"XC\"", "CASX \"RC\"",       "rpr$ =  \"\"", "rpr$_= \"\"",
      "c\"c\"c\"c\"c\"",          "ccccccc\"\"", "rr\"\"rr\"\"rr\"\""};
  rztest::ForEachSimdLevel([&](SimdLevel) {
    std::mt19937 rng(31);
    for (int round = 0; round < 4000; ++round) {
      std::string text;
      const size_t target = 1 + rng() % 600;
      while (text.size() < target) text += units[rng() % units.size()];
      if (round % 2 == 0) {
        const std::string& word = round % 4 ? Rc : Trigger;
        text.insert(rng() % text.size(), word);
      }
      for (const std::string& patternText : {Rc, Trigger}) {
        const TextPattern pattern = TextPatternOf(Short(patternText));
        ASSERT_EQ(FindText(pattern, Bytes(text), text.size()), ReferenceFind(text, patternText))
            << text << " for " << patternText;
      }
    }
  });
}

// Each line the scan accepts holds the pattern as plain text, so the search can stand in for
// the scan wherever it finds nothing.
TEST(FindText, FindsEveryLineTheScanFinds) {
  std::mt19937 rng(5);
  for (int round = 0; round < 20000; ++round) {
    const std::string line = RandomLine(rng);
    for (const std::string& patternText : {Rc, Trigger}) {
      if (!ReferenceContains(line, patternText)) continue;
      EXPECT_LT(FindText(TextPatternOf(Short(patternText)), Bytes(line), line.size()), line.size())
          << line;
    }
  }
}

}  // namespace

namespace {

// Long pieces of a line, as the copy loop feeds a line longer than the file buffer, with a text
// across the edge of two pieces in every position: the patterns, their other case, what the
// restart rule misses, a match begun just before, near misses. The fillers are plain text,
// text dense in the patterns' letters, near misses, and letters of the patterns only, which
// keep a partial match alive at every byte.
TEST(ContainsTextFeed, LongPiecesWithATextAcrossTheirEdgeInEveryPosition) {
  const std::string fillers[] = {"  PRINT a$; x = x + 1 : GOSUB 9000 ",
                                 "cccccccc rrrrrrrr \"crcrcrc\"CRcrCRc CASE \"XC\" rpr$_= \"\" ",
                                 "CASE \"RD\" : rpr$ = \"x\" : c = 1 ",
                                 "\"crcrcrc\"CRcrCRc",
                                 "c",
                                 "r",
                                 "abcdefgh"};
  const std::string texts[] = {Rc,
                               Trigger,
                               "case \"rc\"",
                               "RPR$ = \"\"",
                               "CCASE \"RC\"",
                               "rrpr$ = \"\"",
                               "CASE \"R" + Rc,
                               "rpr$ = " + Trigger,
                               "CASE \"RD\"",
                               "rpr$ = \"x\""};
  constexpr size_t PieceSize = 5000;
  rztest::ForEachSimdLevel([&](SimdLevel) {
    for (const std::string& filler : fillers) {
      std::string fill;
      while (fill.size() < 2 * PieceSize) fill += filler;
      for (const std::string& text : texts) {
        for (size_t k = 0; k <= text.size(); ++k) {
          const std::string line =
              fill.substr(0, PieceSize - k) + text + fill.substr(0, PieceSize + 300);
          for (const std::string& patternText : {Rc, Trigger}) {
            const TextPattern pattern = TextPatternOf(Short(patternText));
            TextMatch fed;
            TextMatch reference;
            for (size_t at = 0; at < line.size(); at += PieceSize) {
              const std::string piece = line.substr(at, PieceSize);
              const bool last = at + PieceSize >= line.size();
              ContainsTextFeed(fed, pattern, Bytes(piece), piece.size(), last);
              reference = ReferenceScan(piece, patternText, reference);
              ASSERT_EQ(fed.Found, reference.Found)
                  << testing::PrintToString(text) << " cut after " << k << " in "
                  << testing::PrintToString(filler) << ", up to " << at + piece.size();
              if (!last) {
                ASSERT_EQ(fed.Matched, reference.Matched)
                    << testing::PrintToString(text) << " cut after " << k << " in "
                    << testing::PrintToString(filler) << ", up to " << at + piece.size();
              }
            }
            ASSERT_EQ(fed.Found, ReferenceContains(line, patternText));
          }
        }
      }
    }
  });
}

}  // namespace
