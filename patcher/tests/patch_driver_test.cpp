// The driver in a child process of the test, with the clock replaced: the insertion waits, and
// the copy of sources of every kind against a line-by-line reference at every level of vector
// instructions, on every host.
#include "patcher/patch_driver.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>

#include "patcher/tests/driver_child.h"
#include "patcher/tests/patch_driver_sources.h"
#include "scan/scan_level.h"
#include "scan/tests/scan_each_level.h"
#include "tests/program/rzpatch_run.h"

namespace {

struct WaitCase {
  std::string Input;
  std::string Waits;
};

void PrintTo(const WaitCase& c, std::ostream* os) {
  *os << testing::PrintToString(c.Input);
}

class PatchDriverWaits : public testing::TestWithParam<WaitCase> {};

TEST_P(PatchDriverWaits, EachInsertionWaitsOneAndAHalfSeconds) {
  rztest::ScratchDir dir;
  rztest::WriteBytes(dir / "VBBS.BAS", GetParam().Input);
  EXPECT_EQ(rztest::RunDriverChild(dir.path(), false), 0);
  EXPECT_EQ(rztest::ReadBytes(dir / "waits.log"), GetParam().Waits);
}

INSTANTIATE_TEST_SUITE_P(Triggers, PatchDriverWaits,
                         testing::Values(WaitCase{"CASE \"RC\"\r\nx\r\n", ""},
                                         WaitCase{"CASE \"RC\"\r\nrpr$ = \"\"\r\nx\r\n", "1500\n"},
                                         WaitCase{"CASE \"RC\" rpr$ = \"\"\r\nx\r\nrpr$ = \"\"\r\n",
                                                  "1500\n1500\n"}));

// At every level of vector instructions the machine has.
TEST(PatchDriverCopy, LeavesWhatALineByLineCopyLeaves) {
  rztest::ForEachSimdLevel([](SimdLevel level) {
    std::mt19937 rng(31337);
    for (int round = 0; round < 100; ++round) {
      const size_t size = rng() % 4 == 0 ? 150000 + rng() % 300000 : rng() % 20000;
      const std::string source = rztest::RandomSource(rng, size);
      const rztest::Expected expected = rztest::LineByLine(source);
      rztest::ScratchDir dir;
      rztest::WriteBytes(dir / "VBBS.BAS", source);
      EXPECT_EQ(rztest::RunDriverChild(dir.path(), true, level), 0) << "round " << round;
      const std::string qv = rztest::ReadBytes(dir / "VBBS.QV");
      ASSERT_EQ(qv.size(), expected.Qv.size()) << "round " << round;
      ASSERT_TRUE(qv == expected.Qv) << "round " << round;
      ASSERT_EQ(rztest::ReadBytes(dir / "waits.log"), expected.Waits) << "round " << round;
      ASSERT_EQ(rztest::SpinnerCell(rztest::ReadBytes(dir / "screen.txt")),
                rztest::StreamText(expected.SpinnerCell))
          << "round " << round;
    }
  });
}

}  // namespace

namespace {

// Lines longer than the file buffer, read in pieces, with a pattern across the edge of two
// pieces in every position, in a line that arms or one that triggers once armed; the fillers
// dense in the patterns' letters or full of near misses. Against the line-by-line reference at
// every level.
TEST(PatchDriverCopy, PatternsAcrossThePiecesOfALongLineInEveryPosition) {
  struct LongLine {
    std::string Before;  // the lines before the long one
    std::string Text;    // what lies across the edge
  };
  const LongLine lines[] = {{"x\r\n", "CASE \"RC\""},
                            {"CASE \"RC\"\r\n", "rpr$ = \"\""},
                            {"CASE \"RC\"\r\n", "rrpr$ = \"\""},
                            {"x\r\n", "CASE \"RC\" rpr$ = \"\""}};
  const std::string fillers[] = {rztest::DenseFiller, "CASE \"RD\" : rpr$ = \"x\" : c = 1 "};
  rztest::ForEachSimdLevel([&](SimdLevel level) {
    for (const std::string& filler : fillers) {
      std::string fill;
      while (fill.size() < 2 * TextFileBufferSize) fill += filler;
      for (const LongLine& line : lines) {
        for (size_t k = 0; k <= line.Text.size(); ++k) {
          // The edge of the first buffer falls k bytes into the text.
          const size_t head = TextFileBufferSize - line.Before.size() - k;
          const std::string source = line.Before + fill.substr(0, head) + line.Text +
                                     fill.substr(0, TextFileBufferSize + 5000) +
                                     "\r\nrpr$ = \"\"\r\nlast line\r\n";
          const rztest::Expected expected = rztest::LineByLine(source);
          rztest::ScratchDir dir;
          rztest::WriteBytes(dir / "VBBS.BAS", source);
          const std::string what = line.Text + " cut after " + std::to_string(k);
          EXPECT_EQ(rztest::RunDriverChild(dir.path(), true, level), 0) << what;
          ASSERT_TRUE(rztest::ReadBytes(dir / "VBBS.QV") == expected.Qv) << what;
          ASSERT_EQ(rztest::ReadBytes(dir / "waits.log"), expected.Waits) << what;
        }
      }
    }
  });
}

}  // namespace
