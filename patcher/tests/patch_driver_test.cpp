// The driver in a child process of the test, with the clock replaced: the insertion waits.
#include "patcher/patch_driver.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "ansi/ansi_parser.h"
#include "patcher/tests/reference_scan.h"
#include "patcher/tests/rzpatch_run.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "platform/simd_level.h"
#include "tests/support/child.h"
#include "tests/support/simd_levels.h"

namespace {

int WaitLog = -1;

// Notes each requested wait instead of sleeping.
void RecordWait(uint16_t milliseconds) {
  char line[16];
  const int n = snprintf(line, sizeof line, "%u\n", static_cast<unsigned>(milliseconds));
  if (write(WaitLog, line, static_cast<size_t>(n)) != n) _exit(99);
}

// The driver run to its end in a child in dir; the final screen goes to screen.txt when
// keepScreen is set. The scans take the given level of vector instructions; a file-size limit
// above 0 makes the writes of VBBS.QV fail past it.
rztest::ChildResult RunInChild(const rztest::ScratchDir& dir, bool keepScreen = false,
                               SimdLevel level = SimdLevelAvailable(), rlim_t sizeLimit = 0) {
  rztest::ChildSetup setup;
  setup.dir = dir.path().string();
  setup.out = keepScreen ? rztest::ChildStream::File("screen.txt") : rztest::ChildStream::DevNull();
  setup.inChild = [level, sizeLimit] {
    WaitLog = open("waits.log", O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (!SimdLevelUse(level)) _exit(97);
    if (sizeLimit > 0) {
      const rlimit limit{sizeLimit, sizeLimit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(96);
    }
    PlatformStartup();
    AnsiReset();
    ClockWait = RecordWait;
    PatchDriverRun();
  };
  return rztest::RunChild(setup);
}

struct WaitCase {
  std::string input;
  std::string waits;
};

void PrintTo(const WaitCase& c, std::ostream* os) {
  *os << testing::PrintToString(c.input);
}

class PatchDriverWaits : public testing::TestWithParam<WaitCase> {};

TEST_P(PatchDriverWaits, EachInsertionWaitsOneAndAHalfSeconds) {
  rztest::ScratchDir dir;
  rztest::WriteBytes(dir / "VBBS.BAS", GetParam().input);
  const rztest::ChildResult run = RunInChild(dir);
  EXPECT_TRUE(run.Exited(0)) << run.status;
  EXPECT_EQ(rztest::ReadBytes(dir / "waits.log"), GetParam().waits);
}

INSTANTIATE_TEST_SUITE_P(Triggers, PatchDriverWaits,
                         testing::Values(WaitCase{"CASE \"RC\"\r\nx\r\n", ""},
                                         WaitCase{"CASE \"RC\"\r\nrpr$ = \"\"\r\nx\r\n", "1500\n"},
                                         WaitCase{"CASE \"RC\" rpr$ = \"\"\r\nx\r\nrpr$ = \"\"\r\n",
                                                  "1500\n1500\n"}));

// What a run must leave, worked out line by line from the source in the plainest way: the
// lines as the text files read them, the naive scan, the spinner stepped per line.
struct Expected {
  std::string qv;
  std::string waits;
  std::string spinnerCell;  // what column 31 of row 9 shows at the end, as UTF-8
  // What it shows when the first write to the disk fails, if that comes while the spinner is
  // shown (during an insertion the report goes elsewhere): "" if not.
  std::string fullDiskCell;
  // Each change of the cell with the size of VBBS.QV then; "" for the insertion's "!", after
  // which a report goes elsewhere. And the size of VBBS.QV after each inserted block.
  std::vector<std::pair<size_t, std::string>> cells;
  std::vector<size_t> blockEnds;

  // Where a run stops whose writes fail from byte limit of VBBS.QV on: the buffer that holds
  // that byte fails when the byte after it comes to be written, or at the close. The report
  // follows the spinner character shown then, or the insertion's notice when the failure comes
  // within an insertion, or the last line of the screen when it comes at the close after one.
  std::string FailureCell(size_t limit) const {
    const size_t flushedAt = (limit / TextFileBufferSize + 1) * TextFileBufferSize;
    std::string cell;
    size_t insertions = 0;  // the insertions begun up to the failure
    for (const auto& [size, shown] : cells) {
      if (size > flushedAt) break;
      cell = shown;
      if (shown.empty()) ++insertions;
    }
    if (!cell.empty()) return cell;
    return blockEnds[insertions - 1] > flushedAt ? InInsertion : AfterInsertion;
  }
  std::string WaitsBeforeFailure(size_t limit) const {
    const size_t flushedAt = (limit / TextFileBufferSize + 1) * TextFileBufferSize;
    std::string before;
    for (size_t end : blockEnds) {
      if (end <= flushedAt) before += "1500\n";
    }
    return before;
  }
  static inline const std::string InInsertion = "<in an insertion>";
  static inline const std::string AfterInsertion = "<after an insertion>";
};

Expected LineByLine(const std::string& source) {
  size_t at = 0;
  auto atEnd = [&] { return at >= source.size() || source[at] == '\x1A'; };
  auto readLine = [&] {
    const size_t from = at;
    while (at < source.size() && source[at] != '\r' && source[at] != '\n' && source[at] != '\x1A') {
      ++at;
    }
    std::string line = source.substr(from, at - from);
    if (at < source.size() && source[at] == '\r') {
      ++at;
      if (at < source.size() && source[at] == '\n') ++at;
    } else if (at < source.size() && source[at] == '\n') {
      ++at;
    }
    return line;
  };
  const char* const spinnerChars[4] = {"/", "\u2500", "\\", "\u2502"};
  Expected expected;
  // The cell changes before the bytes that follow are written. The disk sees the first write
  // when the byte after a full buffer comes, or at the close.
  auto show = [&](const std::string& cell, bool spinner) {
    expected.spinnerCell = cell;
    if (expected.qv.size() <= TextFileBufferSize) expected.fullDiskCell = spinner ? cell : "";
    expected.cells.emplace_back(expected.qv.size(), spinner ? cell : "");
  };
  bool rcSeen = false;
  int index = 0;
  do {
    show(spinnerChars[index], true);
    index = (index + 1) % 4;
    const std::string line = readLine();
    expected.qv += line + "\r\n";
    if (rztest::ReferenceContains(line, "CASE \"RC\"")) rcSeen = true;
    if (rcSeen && rztest::ReferenceContains(line, "rpr$ = \"\"")) {
      show("!", false);
      expected.qv += readLine() + "\r\n" + rztest::BlockBytes();
      expected.waits += "1500\n";
      expected.blockEnds.push_back(expected.qv.size());
    }
  } while (!atEnd());
  return expected;
}

// Sources of every kind: the patterns rare or dense, near misses of them, lines ended in one
// way or in several, Ctrl-Z, lines far longer than the file buffer, and line ends and
// occurrences right at the edge of the buffer.
const std::string Filler = [] {
  std::string text;
  while (text.size() < 128) text += "  PRINT a$; x = x + 1 : GOSUB 9000 ";
  return text;
}();

// The same with the patterns' letters dense: runs of their first letters, their first and last
// characters never at the patterns' distance, near misses in their middle.
const std::string DenseFiller = [] {
  std::string text;
  while (text.size() < 128) text += "cccccccc rrrrrrrr \"crcrcrc\"CRcrCRc CASE \"XC\" rpr$_= \"\" ";
  return text;
}();

std::string RandomSource(std::mt19937& rng, size_t size) {
  const char* const words[] = {"CASE \"RC\"",  "case \"rc\"",  "CCASE \"RC\"", "rpr$ = \"\"",
                               "RPR$ = \"\"",  "rrpr$ = \"\"", "xrpr$ = \"\"", "rpr$ = \"A\"",
                               "CASE \"RD\"",  "rpr$=\"\"",    "CASE \"R",     "rpr$ = \"",
                               "rpr$ = \"x\"", "cccccccc",     "CASE \"XC\""};
  const std::string& filler = rng() % 3 == 0 ? DenseFiller : Filler;
  // CR LF, LF or CR only, or any of them.
  const char* const allEnds[] = {"\r\n", "\n", "\r", "\n\r"};
  const size_t endKind = std::min<size_t>(rng() % 10 / 3, 3);
  const size_t gap = 1 + rng() % 20000;  // bytes of filler between words, on average
  std::string source;
  while (source.size() < size) {
    const auto shape = rng() % 3000;
    const size_t length =
        shape == 0 ? 100000 + rng() % 200000 : (shape < 900 ? rng() % 5 : rng() % 90);
    const size_t edge = (source.size() / TextFileBufferSize + 1) * TextFileBufferSize;
    if (rng() % 20 == 0 && edge - source.size() < 300) {
      // Up to a few bytes either side of the buffer's edge.
      source.append(edge - source.size() - rng() % 12, 'e');
      if (rng() % 2) source += words[rng() % 6];
    }
    std::string line;
    while (line.size() < length) {
      if (rng() % gap < 8) line += words[rng() % std::size(words)];
      line.append(filler, rng() % 64, std::min<size_t>(rng() % 16, length - line.size()));
    }
    source += line;
    source += allEnds[endKind == 3 ? rng() % 4 : endKind];
  }
  if (rng() % 10 == 0) source.insert(rng() % (source.size() + 1), "\x1A");
  if (rng() % 3 == 0 && !source.empty()) source.pop_back();  // no final line end, or half of one
  return source;
}

std::string SpinnerCell(const std::string& screen) {
  const std::string row9 = "\u00B7\u00B7 Searching Insert Position [";
  const size_t at = screen.find(row9);
  if (at == std::string::npos) return "row 9 not found";
  const size_t cell = at + row9.size();
  const size_t end = screen.find(']', cell);
  return end == std::string::npos ? "no ]" : screen.substr(cell, end - cell);
}

// At every level of vector instructions the machine has.
TEST(PatchDriverCopy, LeavesWhatALineByLineCopyLeaves) {
  rztest::ForEachSimdLevel([](SimdLevel level) {
    std::mt19937 rng(31337);
    for (int round = 0; round < 100; ++round) {
      const size_t size = rng() % 4 == 0 ? 150000 + rng() % 300000 : rng() % 20000;
      const std::string source = RandomSource(rng, size);
      const Expected expected = LineByLine(source);
      rztest::ScratchDir dir;
      rztest::WriteBytes(dir / "VBBS.BAS", source);
      const rztest::ChildResult run = RunInChild(dir, true, level);
      EXPECT_TRUE(run.Exited(0)) << "round " << round << ": " << run.status;
      const std::string qv = rztest::ReadBytes(dir / "VBBS.QV");
      ASSERT_EQ(qv.size(), expected.qv.size()) << "round " << round;
      ASSERT_TRUE(qv == expected.qv) << "round " << round;
      ASSERT_EQ(rztest::ReadBytes(dir / "waits.log"), expected.waits) << "round " << round;
      ASSERT_EQ(SpinnerCell(rztest::ReadBytes(dir / "screen.txt")), expected.spinnerCell)
          << "round " << round;
    }
  });
}

const std::string Row9 = "\u00B7\u00B7 Searching Insert Position [";
const std::string DiskFullReport = "Runtime error 101 at writing VBBS.QV.";

// A file-size limit anywhere in VBBS.QV: the run ends with 101 where the write of that buffer
// fails line by line, the report after the same spinner character (or the insertion's texts),
// with the waits that came before it, and no VBBS.QV.
TEST(PatchDriverCopy, WriteFailingAnywhereStopsAtTheSameLine) {
  rztest::ForEachSimdLevel([](SimdLevel level) {
    std::mt19937 rng(2718);
    int failed = 0;
    for (int round = 0; round < 60; ++round) {
      std::string source = RandomSource(rng, 200000 + rng() % 600000);
      if (round % 3 == 0) source = "CASE \"RC\"\r\nrpr$ = \"\"\r\nnext\r\n" + source;
      const Expected expected = LineByLine(source);
      const size_t limit = 16384 + rng() % expected.qv.size();
      rztest::ScratchDir dir;
      rztest::WriteBytes(dir / "VBBS.BAS", source);
      const rztest::ChildResult run = RunInChild(dir, true, level, limit);
      if (limit >= expected.qv.size()) {
        EXPECT_TRUE(run.Exited(0)) << "round " << round << ": " << run.status;
        EXPECT_TRUE(rztest::ReadBytes(dir / "VBBS.QV") == expected.qv) << "round " << round;
        continue;
      }
      ++failed;
      EXPECT_TRUE(run.Exited(101)) << "round " << round << ": " << run.status;
      const std::string screen = rztest::ReadBytes(dir / "screen.txt");
      const std::string cell = expected.FailureCell(limit);
      if (cell == Expected::InInsertion) {
        EXPECT_NE(screen.find("Inserting Code\n" + DiskFullReport), std::string::npos)
            << "round " << round << ": " << screen;
      } else if (cell == Expected::AfterInsertion) {
        EXPECT_NE(screen.find("Compile!\n" + DiskFullReport), std::string::npos)
            << "round " << round << ": " << screen;
      } else {
        EXPECT_NE(screen.find(Row9 + cell + DiskFullReport), std::string::npos)
            << "round " << round << " limit " << limit << ": " << screen;
      }
      EXPECT_EQ(rztest::ReadBytes(dir / "waits.log"), expected.WaitsBeforeFailure(limit))
          << "round " << round;
      EXPECT_FALSE(std::filesystem::exists(dir / "VBBS.QV")) << "round " << round;
    }
    EXPECT_GT(failed, 40);
  });
}

// A full disk: the report follows the spinner character of the line whose write found the
// buffer full, as line by line.
TEST(PatchDriverCopy, FullDiskStopsAtTheSameLine) {
  rztest::ForEachSimdLevel([](SimdLevel level) {
    std::mt19937 rng(4711);
    int checked = 0;
    for (int round = 0; round < 40; ++round) {
      std::string source = RandomSource(rng, 140000 + rng() % 200000);
      if (round % 2 == 0) {
        // A block early on puts the output ahead of the input.
        source = "CASE \"RC\"\r\nrpr$ = \"\"\r\nnext\r\n" + source;
      }
      const Expected expected = LineByLine(source);
      if (!expected.fullDiskCell.empty()) {
        ASSERT_EQ(expected.FailureCell(0), expected.fullDiskCell);
      }
      rztest::ScratchDir dir;
      rztest::WriteBytes(dir / "VBBS.BAS", source);
      std::filesystem::create_symlink("/dev/full", dir / "VBBS.QV");
      const rztest::ChildResult run = RunInChild(dir, true, level);
      EXPECT_TRUE(run.Exited(101)) << "round " << round << ": " << run.status;
      if (expected.fullDiskCell.empty()) continue;
      ++checked;
      EXPECT_NE(
          rztest::ReadBytes(dir / "screen.txt").find(Row9 + expected.fullDiskCell + DiskFullReport),
          std::string::npos)
          << "round " << round << ": " << rztest::ReadBytes(dir / "screen.txt");
    }
    EXPECT_GT(checked, 20);
  });
}

}  // namespace
