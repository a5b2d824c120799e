// Runs of whole lines: which lines may go over at once (bytes in memory), and the copy of such a
// run between real files.
#include "patcher/line_runs.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/runtime_error.h"
#include "scan/scan_lines.h"
#include "scan/tests/scan_each_level.h"
#include "scan/tests/scan_reference.h"
#include "tests/program/rzpatch_run.h"

namespace {

constexpr TextPattern Trigger = TextPatternOf(ShortFrom("rpr$ = \"\""));

const unsigned char* Data(const std::string& text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

std::string Repeated(const std::string& text, size_t times) {
  std::string all;
  for (size_t i = 0; i < times; ++i) all += text;
  return all;
}

TEST(LinesBeforePattern, Cases) {
  struct Row {
    const char* Title;
    std::string Bytes;
    TextLineEnd End;
    size_t Length;
    size_t Lines;
  };
  using enum TextLineEnd;
  // A line of 250 bytes, so that the next one crosses the end of the first window of 256.
  const std::string line250 = std::string(248, 'a') + "\r\n";
  const Row rows[] = {
      {"nothing", "", CrLf, 0, 0},
      {"no pattern", "a\r\nb\r\n", CrLf, 6, 2},
      {"the line with the pattern is left out", "a\r\nrpr$ = \"\"\r\nb\r\n", CrLf, 3, 1},
      {"pattern in the first line", "x rpr$ = \"\" y\r\nb\r\n", CrLf, 0, 0},
      {"a-z folded", "a\r\nRPR$ = \"\"\r\n", CrLf, 3, 1},
      {"plain text, without the restart rule", "a\r\nrrpr$ = \"\"\r\n", CrLf, 3, 1},
      {"near misses go over", "rpr$ = \"A\"\r\nrpr$=\"\"\r\nrpr$ \r\n= \"\"\r\n", CrLf, 34, 4},
      {"a partial last line", "a\r\nb", CrLf, 3, 1},
      {"another line end stops the run", "a\r\nb\nc\r\n", CrLf, 3, 1},
      {"a Ctrl-Z stops the run",
       "a\r\n\x1A"
       "b\r\n",
       CrLf, 3, 1},
      {"pattern after the first window", Repeated("x\r\n", 300) + "rpr$ = \"\"\r\n", CrLf, 900,
       300},
      {"pattern in a line across the first window's end",
       line250 + "bbbbbb" + "rpr$ = \"\"\r\nz\r\n", CrLf, 250, 1},
      {"pattern line ending on the first window's end",
       line250 + "rp" + "rpr$ = \"\"\r\n" + "z\r\n", CrLf, 250, 1},
      {"another line end after the first window", Repeated("ab\r\n", 100) + "x\ny\r\n", CrLf, 400,
       100},
      {"many windows", Repeated("0123456789abc\r\n", 20000), CrLf, 300000, 20000},
      {"pattern far on", Repeated("0123456789abc\r\n", 20000) + "rpr$ = \"\"\r\n", CrLf, 300000,
       20000},
      {"LF lines", "a\nb\nrpr$ = \"\"\nc\n", Lf, 4, 2},
      {"CR lines", "a\rb\rc\rrpr$ = \"\"\r", Cr, 6, 3},
      {"CR lines: the LF belongs to the CR", "a\rb\r\nc\r", Cr, 4, 2},
  };
  rztest::ForEachSimdLevel([&](SimdLevel) {
    for (const Row& row : rows) {
      const LineRun run = LinesBeforePattern(Trigger, Data(row.Bytes), row.Bytes.size(), row.End);
      EXPECT_EQ(run.Length, row.Length) << row.Title;
      EXPECT_EQ(run.Lines, row.Lines) << row.Title;
      const LineRun plain =
          LinesBeforePatternPlain(Trigger, Data(row.Bytes), row.Bytes.size(), row.End);
      EXPECT_EQ(plain.Length, row.Length) << row.Title << " (plain)";
      EXPECT_EQ(plain.Lines, row.Lines) << row.Title << " (plain)";
    }
  });
}

// The run worked out naively: the whole lines that end the given way before the first place
// where the pattern lies as plain text (or before another line end or a Ctrl-Z).
LineRun ReferenceRun(const std::string& bytes, const std::string& pattern, TextLineEnd end) {
  const std::string before = bytes.substr(0, rztest::ReferenceFind(bytes, pattern));
  const std::string ending =
      end == TextLineEnd::CrLf ? "\r\n" : (end == TextLineEnd::Lf ? "\n" : "\r");
  LineRun run;
  for (size_t at = 0; at < before.size(); ++at) {
    if (before.compare(at, ending.size(), ending) == 0) {
      at += ending.size() - 1;
      ++run.Lines;
      run.Length = at + 1;
    } else if (before[at] == '\r' || before[at] == '\n' || before[at] == '\x1A') {
      break;
    }
  }
  return run;
}

// Random bytes of the shapes that matter to the search: lines of every length ended mostly one
// way, both patterns, their near misses and their letters in dense runs, foreign line ends,
// Ctrl-Z, and occurrences and CR LF pairs cut by the edges of the blocks of sixteen and
// thirty-two.
std::string RandomRunBytes(std::mt19937& rng, TextLineEnd end) {
  const std::vector<std::string> words = {
      "CASE \"RC\"",  "rpr$ = \"\"", "CASE \"RD\"", "rpr$ = \"x\"", "CASE \"XC\"",
      "rpr$_= \"\"",  "cccccccc",    "rrrrrrrr",    "\"\"\"\"",     "\"crcrcrc",
      "CCASE \"RC\"", " ",           "abc"};
  const std::string ending =
      end == TextLineEnd::CrLf ? "\r\n" : (end == TextLineEnd::Lf ? "\n" : "\r");
  const char* const foreign[] = {"\r", "\n", "\n\r", "\x1A", "\r\r\n"};
  std::string bytes;
  const size_t target = rng() % 4 == 0 ? rng() % 4000 : rng() % 300;
  const auto wordRate = 1 + rng() % 30;  // how often a word comes instead of a filler byte
  while (bytes.size() < target) {
    const size_t length = rng() % 8 == 0 ? rng() % 200 : rng() % 50;
    std::string line;
    while (line.size() < length) {
      if (rng() % wordRate == 0) {
        line += words[rng() % words.size()];
      } else {
        line += "ab cdCR\"$="[rng() % 11];
      }
    }
    bytes += line;
    bytes += rng() % 200 == 0 ? foreign[rng() % 5] : ending;
  }
  if (rng() % 3 == 0 && bytes.size() > 40) {
    // A pattern or a line end across the edge of a block.
    const std::string& word = rng() % 3 == 0 ? ending : words[rng() % 2];
    const size_t edge = 32 * (rng() % (bytes.size() / 32 + 1));
    const size_t at = edge - std::min(edge, rng() % (word.size() + 1));
    bytes.replace(std::min(at, bytes.size()), word.size(), word);
  }
  if (rng() % 8 == 0 && !bytes.empty()) bytes.pop_back();
  return bytes;
}

TEST(LinesBeforePattern, AgreesWithANaiveSearchAtEveryLevel) {
  const std::string rc = "CASE \"RC\"";
  const std::string trigger = "rpr$ = \"\"";
  const TextPattern rcPattern = TextPatternOf(ShortFrom("CASE \"RC\""));
  rztest::ForEachSimdLevel([&](SimdLevel) {
    std::mt19937 rng(1979);
    for (int round = 0; round < 30000; ++round) {
      const TextLineEnd end = round % 5 == 0   ? TextLineEnd::Lf
                              : round % 5 == 1 ? TextLineEnd::Cr
                                               : TextLineEnd::CrLf;
      const std::string bytes = RandomRunBytes(rng, end);
      const bool rcLooked = round % 2 == 0;
      const LineRun expected = ReferenceRun(bytes, rcLooked ? rc : trigger, end);
      const LineRun run =
          LinesBeforePattern(rcLooked ? rcPattern : Trigger, Data(bytes), bytes.size(), end);
      ASSERT_EQ(run.Length, expected.Length) << testing::PrintToString(bytes);
      ASSERT_EQ(run.Lines, expected.Lines) << testing::PrintToString(bytes);
    }
  });
}

// Only the given length is looked at, however far the lines go on.
TEST(LinesBeforePattern, StopsAtTheGivenLength) {
  const std::string bytes = Repeated("abc\r\n", 1000);
  const size_t lengths[] = {0, 4, 5, 6, 40, 41, 255, 256, 257, 1000, 4999};
  rztest::ForEachSimdLevel([&](SimdLevel) {
    for (size_t length : lengths) {
      const LineRun run = LinesBeforePattern(Trigger, Data(bytes), length, TextLineEnd::CrLf);
      EXPECT_EQ(run.Lines, length / 5) << length;
      EXPECT_EQ(run.Length, length / 5 * 5) << length;
    }
  });
}

TextFile Input;
TextFile Output;

struct RunCopy {
  size_t Lines = 0;
  std::string Written;  // the output afterwards
  std::string Left;     // what the input still holds for the reads
};

// Opens source, writes prefill to the output first, then copies one run.
RunCopy CopyOneRun(const std::string& source, size_t prefill = 0) {
  rztest::ScratchDir dir;
  rztest::WriteBytes(dir / "VBBS.BAS", source);
  const std::string in = (dir / "VBBS.BAS").string();
  const std::string out = (dir / "VBBS.QV").string();
  RunCopy copy;
  if (!TextOpenRead(Input, in.c_str())) return copy;
  TextCreate(Output, out.c_str());
  const std::string fill(prefill, 'p');
  TextWrite(Output, Data(fill), fill.size());
  copy.Lines = CopyLinesBeforePattern(Input, Output, Trigger);
  const TextBuffered rest = TextPeek(Input);
  copy.Left.assign(reinterpret_cast<const char*>(rest.Data), rest.Length);
  TextClose(Input);
  TextClose(Output);
  copy.Written = rztest::ReadBytes(dir / "VBBS.QV").substr(prefill);
  EXPECT_FALSE(RuntimeErrorPending());
  return copy;
}

TEST(CopyLinesBeforePattern, WritesEachRunWithCrLf) {
  struct Row {
    const char* Title;
    std::string Source;
    size_t Lines;
    std::string Written;
    std::string Left;
  };
  const Row rows[] = {
      {"CR LF lines as they are", "a\r\nb\r\nc", 2, "a\r\nb\r\n", "c"},
      {"LF lines with CR LF", "a\nb\n\nc", 3, "a\r\nb\r\n\r\n", "c"},
      {"CR lines with CR LF, their LF dropped", "a\rb\r\nc", 2, "a\r\nb\r\n", "c"},
      {"up to the pattern's line", "a\r\nrpr$ = \"\"\r\nb\r\n", 1, "a\r\n", "rpr$ = \"\"\r\nb\r\n"},
      {"mixed ends: the lines of the first end only", "a\nb\r\n", 1, "a\r\n", "b\r\n"},
      {"a partial line: nothing", "abc", 0, "", "abc"},
      {"a Ctrl-Z first: nothing",
       "\x1A"
       "a\r\n",
       0, "",
       "\x1A"
       "a\r\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Title);
    const RunCopy copy = CopyOneRun(row.Source);
    EXPECT_EQ(copy.Lines, row.Lines);
    EXPECT_EQ(copy.Written, row.Written);
    EXPECT_EQ(copy.Left, row.Left);
  }
}

// The run stops short of the end of the output's buffer, so nothing reaches the disk in it.
TEST(CopyLinesBeforePattern, FitsTheRoomLeftInTheOutputBuffer) {
  const size_t prefill = TextFileBufferSize - 100;
  const RunCopy crLf = CopyOneRun(Repeated("abc\r\n", 100), prefill);
  EXPECT_EQ(crLf.Lines, 20u);  // 100 bytes of room
  EXPECT_EQ(crLf.Written, Repeated("abc\r\n", 20));
  // LF lines grow when written, so only half the room is taken.
  const RunCopy lf = CopyOneRun(Repeated("abc\n", 100), prefill);
  EXPECT_EQ(lf.Lines, 12u);  // 50 bytes of room: 12 lines of 4
  EXPECT_EQ(lf.Written, Repeated("abc\r\n", 12));
  EXPECT_EQ(lf.Left, Repeated("abc\n", 88));
}

}  // namespace
