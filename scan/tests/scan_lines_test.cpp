// The line scans on bytes in memory: each case runs through the scan at every level of vector
// instructions the machine has (sixteen or thirty-two bytes at a time) and through the portable
// byte loop, which must agree.
#include "scan/scan_lines.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "scan/scan_level.h"
#include "scan/tests/scan_each_level.h"

namespace {

struct ScanWay {
  const char* Name;
  const unsigned char* (*FindLineStop)(const unsigned char*, const unsigned char*);
  TextLineRun (*WholeLines)(const unsigned char*, size_t, TextLineEnd);
  size_t (*CopyWithCrLf)(const unsigned char*, size_t, unsigned char, unsigned char*, size_t);
  SimdLevel Level;  // the level the way is taken at
};

size_t CopyWithCrLfTwin(const unsigned char* data, size_t length, unsigned char lineEnd,
                        unsigned char* out, size_t) {
  return CopyWithCrLfPortable(data, length, lineEnd, out);
}

const ScanWay Ways[] = {
    {"AVX2", FindLineStop, TextWholeLines, CopyWithCrLf, SimdLevel::Avx2},
    {"SSE2", FindLineStop, TextWholeLines, CopyWithCrLf, SimdLevel::Sse2},
    {"x86 strings", FindLineStop, TextWholeLines, CopyWithCrLf, SimdLevel::X86Strings},
    {"portable level", FindLineStop, TextWholeLines, CopyWithCrLf, SimdLevel::Portable},
    {"portable", FindLineStopPortable, TextWholeLinesPortable, CopyWithCrLfTwin,
     SimdLevel::Portable},
};

// The ways this machine can take; a test takes one with Take and gives the level back at its
// end through a LevelReset.
const std::vector<ScanWay>& WaysHere() {
  static const std::vector<ScanWay> Available = [] {
    std::vector<ScanWay> here;
    for (const ScanWay& way : Ways) {
      if (SimdLevelUse(way.Level)) {
        here.push_back(way);
      } else {
        std::printf("[ note     ] %s is not available here: not tried\n", way.Name);
      }
    }
    SimdLevelReset();
    return here;
  }();
  return Available;
}

void Take(const ScanWay& way) {
  SimdLevelUse(way.Level);
}

struct LevelReset {
  ~LevelReset() { SimdLevelReset(); }
};

const unsigned char* Data(const std::string& text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

// Where the way finds the first line stop in text's first limit bytes.
size_t StopIn(const ScanWay& way, const std::string& text, size_t limit) {
  return static_cast<size_t>(way.FindLineStop(Data(text), Data(text) + limit) - Data(text));
}

TEST(FindLineStop, Cases) {
  const LevelReset levelReset;
  struct Row {
    std::string Bytes;
    size_t Stop;
  };
  const Row rows[] = {
      {"", 0},
      {"abc", 3},
      {"\r", 0},
      {"ab\ncd", 2},
      {"ab\x1A", 2},
      {"abc\n\r\x1A", 3},
      {"abc\x1A\r\n", 3},
      // Bytes one bit away from a stop, and control bytes, are text.
      {std::string("\x0C\x0B\x0E\x09\x19\x1B\x8D\x8A\x9A\x2D\x1E\x00\x7F\xFF\x18\x08", 16) +
           std::string("\x0C\x0B\x0E\x09\x19\x1B\x8D\x8A\x9A\x2D\x1E\x00\x7F\xFF\x18\x08", 16) +
           "\r",
       32},
      // Within whole blocks of sixteen.
      {"abc\x1A" + std::string(20, 'a'), 3},
      {"ab\rc" + std::string(20, 'a'), 2},
      {std::string(21, 'a') + "\n" + std::string(20, 'a'), 21},
      {std::string(16, 'a') + "\n", 16},
      {std::string(15, 'a') + "\n", 15},
      {std::string(17, 'a') + "\x1A", 17},
      {std::string(100, 'a'), 100},
  };
  for (const ScanWay& way : WaysHere()) {
    Take(way);
    SCOPED_TRACE(way.Name);
    for (const Row& row : rows) {
      EXPECT_EQ(StopIn(way, row.Bytes, row.Bytes.size()), row.Stop)
          << testing::PrintToString(row.Bytes);
    }
  }
}

// Each stop at every place of the first blocks of sixteen bytes, from every start within a
// block, and never past the limit.
TEST(FindLineStop, EveryPlaceEveryStartAndTheLimit) {
  const LevelReset levelReset;
  for (const ScanWay& way : WaysHere()) {
    Take(way);
    SCOPED_TRACE(way.Name);
    for (const char stop : {'\r', '\n', '\x1A'}) {
      for (size_t place = 0; place < 50; ++place) {
        std::string text(60, 'a');
        text[place] = stop;
        for (size_t start = 0; start < 16 && start <= place; ++start) {
          const auto* from = Data(text) + start;
          EXPECT_EQ(way.FindLineStop(from, Data(text) + text.size()), Data(text) + place)
              << "stop " << int{stop} << " at " << place << " from " << start;
        }
        for (size_t limit = 0; limit <= place; ++limit) {
          EXPECT_EQ(StopIn(way, text, limit), limit) << "stop at " << place << " limit " << limit;
        }
      }
    }
  }
}

// The whole lines at the start of some bytes that end in the given way, found one byte at a
// time.
TextLineRun ReferenceWholeLines(const std::string& bytes, TextLineEnd end) {
  const std::string ending =
      end == TextLineEnd::CrLf ? "\r\n" : (end == TextLineEnd::Lf ? "\n" : "\r");
  TextLineRun run;
  for (size_t at = 0; at < bytes.size(); ++at) {
    if (bytes.compare(at, ending.size(), ending) == 0) {
      at += ending.size() - 1;
      ++run.Lines;
      run.Length = at + 1;
      continue;
    }
    if (end == TextLineEnd::CrLf && bytes[at] == '\r' && at + 1 == bytes.size()) break;
    if (bytes[at] == '\r' || bytes[at] == '\n' || bytes[at] == '\x1A') {
      run.StoppedBy = TextRunStop::ForeignStop;
      break;
    }
  }
  return run;
}

// Line ends at every place of a 16-byte block, a CR as the last byte of a block with its LF as
// the first of the next, other line ends and Ctrl-Z among them.
TEST(TextWholeLines, AgreeWithAByteByByteScan) {
  const LevelReset levelReset;
  // Most rounds end their lines in one way only; a Ctrl-Z now and then.
  const std::vector<std::string> endings[] = {
      {"\r\n"}, {"\n"}, {"\r"}, {"\r\n", "\n", "\r", "\n\r", "\x1A"}};
  unsigned state = 99;
  auto next = [&state](unsigned range) {
    state = state * 1103515245u + 12345u;
    return (state >> 8) % range;
  };
  for (int round = 0; round < 60000; ++round) {
    const std::vector<std::string>& ends = endings[round % 4];
    std::string bytes;
    const unsigned target = next(4) == 0 ? next(300) : next(40);
    while (bytes.size() < target) {
      if (next(2) == 0) {
        bytes += ends[next(static_cast<unsigned>(ends.size()))];
      } else if (next(40) == 0) {
        bytes += '\x1A';
      } else {
        bytes.append(next(20), next(2) ? 'a' : 'x');
      }
    }
    for (TextLineEnd end : {TextLineEnd::CrLf, TextLineEnd::Lf, TextLineEnd::Cr}) {
      const TextLineRun expected = ReferenceWholeLines(bytes, end);
      for (const ScanWay& way : WaysHere()) {
        Take(way);
        const TextLineRun got = way.WholeLines(Data(bytes), bytes.size(), end);
        const std::string shown = testing::PrintToString(bytes) + " ending " +
                                  std::to_string(static_cast<int>(end)) + " " + way.Name;
        ASSERT_EQ(got.Length, expected.Length) << shown;
        ASSERT_EQ(got.Lines, expected.Lines) << shown;
        ASSERT_EQ(got.StoppedBy, expected.StoppedBy) << shown;
      }
    }
  }
}

std::string Repeated(const std::string& text, size_t times) {
  std::string all;
  for (size_t i = 0; i < times; ++i) all += text;
  return all;
}

TEST(TextWholeLines, Cases) {
  const LevelReset levelReset;
  struct Row {
    std::string Bytes;
    TextLineEnd End;
    size_t Length;
    size_t Lines;
    TextRunStop StoppedBy;
  };
  using enum TextLineEnd;
  using enum TextRunStop;
  const Row rows[] = {
      {"", CrLf, 0, 0, DataEnd},
      {"abc", CrLf, 0, 0, DataEnd},
      {"a\r\nb\r\n", CrLf, 6, 2, DataEnd},
      {"a\r\nb", CrLf, 3, 1, DataEnd},
      {"a\r\nb\r", CrLf, 3, 1, DataEnd},  // the last CR's LF is not there yet
      {"a\r\nb\rc\r\n", CrLf, 3, 1, ForeignStop},
      {"a\r\nb\nc\r\n", CrLf, 3, 1, ForeignStop},
      {"a\r\n\x1A\r\n", CrLf, 3, 1, ForeignStop},
      {"a\r\n\r\r\n", CrLf, 3, 1, ForeignStop},
      {"\r\n\r\n\r\n", CrLf, 6, 3, DataEnd},
      {std::string(15, 'a') + "\r\n" + std::string(30, 'b') + "\r\n", CrLf, 49, 2, DataEnd},
      {std::string(15, 'a') + "\r" + std::string(30, 'b'), CrLf, 0, 0, ForeignStop},
      {std::string(31, 'a') + "\n", CrLf, 0, 0, ForeignStop},
      {"", Lf, 0, 0, DataEnd},
      {"a\nb\n", Lf, 4, 2, DataEnd},
      {"a\nb", Lf, 2, 1, DataEnd},
      {"\n\n\n", Lf, 3, 3, DataEnd},
      {"a\nb\r\n", Lf, 2, 1, ForeignStop},
      {"a\nb\r", Lf, 2, 1, ForeignStop},
      {"a\n\x1A\n", Lf, 2, 1, ForeignStop},
      {std::string(31, 'a') + "\n" + std::string(20, 'b') + "\n", Lf, 53, 2, DataEnd},
      {std::string(15, 'a') + "\r\n", Lf, 0, 0, ForeignStop},
      {"", Cr, 0, 0, DataEnd},
      {"a\rb\r", Cr, 4, 2, DataEnd},
      {"a\rb\r\nc\r", Cr, 4, 2, ForeignStop},  // the LF still belongs to the CR before it
      {"a\rb\nc\r", Cr, 2, 1, ForeignStop},
      {"\r\r\x1A\r", Cr, 2, 2, ForeignStop},
      {std::string(15, 'a') + "\r" + std::string(20, 'b') + "\r", Cr, 37, 2, DataEnd},
      // Many lines, more than a byte can count in one place.
      {Repeated("\r\n", 5000), CrLf, 10000, 5000, DataEnd},
      {Repeated("\n", 5000) + "\r", Lf, 5000, 5000, ForeignStop},
      {Repeated("\r", 5000), Cr, 5000, 5000, DataEnd},
      {Repeated("ab\r\n", 3000) + "ab\n", CrLf, 12000, 3000, ForeignStop},
  };
  for (const ScanWay& way : WaysHere()) {
    Take(way);
    SCOPED_TRACE(way.Name);
    for (const Row& row : rows) {
      const TextLineRun run = way.WholeLines(Data(row.Bytes), row.Bytes.size(), row.End);
      EXPECT_EQ(run.Length, row.Length) << testing::PrintToString(row.Bytes);
      EXPECT_EQ(run.Lines, row.Lines) << testing::PrintToString(row.Bytes);
      EXPECT_EQ(run.StoppedBy, row.StoppedBy) << testing::PrintToString(row.Bytes);
    }
  }
}

// Lines ended by one byte, copied with CR LF: what CopyWithCrLf writes, one byte at a time.
std::string ReferenceCrLfCopy(const std::string& bytes, char lineEnd) {
  std::string copy;
  for (char ch : bytes) copy += ch == lineEnd ? std::string("\r\n") : std::string(1, ch);
  return copy;
}

// Copies into a buffer of exactly the given capacity, so that AddressSanitizer sees any byte
// written past it.
std::string CopiedWithCrLf(const ScanWay& way, const std::string& bytes, char lineEnd,
                           size_t capacity) {
  std::vector<unsigned char> out(capacity);
  const size_t written = way.CopyWithCrLf(
      Data(bytes), bytes.size(), static_cast<unsigned char>(lineEnd), out.data(), capacity);
  EXPECT_LE(written, capacity);
  return std::string(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(written));
}

TEST(CopyWithCrLf, Cases) {
  const LevelReset levelReset;
  struct Row {
    std::string Bytes;
    char LineEnd;
    std::string Copy;
  };
  const std::string line31 = std::string(31, 'a');
  const Row rows[] = {
      {"", '\n', ""},
      {"abc", '\n', "abc"},
      {"\n", '\n', "\r\n"},
      {"a\nb\n", '\n', "a\r\nb\r\n"},
      {"a\rb\r", '\r', "a\r\nb\r\n"},
      {"a\rb\n", '\n', "a\rb\r\n"},  // only the given byte changes
      {std::string(100, '\n'), '\n', Repeated("\r\n", 100)},
      // Line ends at the first and last byte of blocks of sixteen and thirty-two.
      {Repeated(line31 + "\n", 9), '\n', Repeated(line31 + "\r\n", 9)},
      {Repeated("\n" + line31, 9), '\n', Repeated("\r\n" + line31, 9)},
      {Repeated(std::string(15, 'b') + "\r", 20), '\r',
       Repeated(std::string(15, 'b') + "\r\n", 20)},
      {std::string(300, 'x'), '\r', std::string(300, 'x')},
  };
  for (const ScanWay& way : WaysHere()) {
    Take(way);
    for (const Row& row : rows) {
      const std::string copy = CopiedWithCrLf(way, row.Bytes, row.LineEnd, row.Copy.size());
      EXPECT_EQ(copy, row.Copy) << testing::PrintToString(row.Bytes);
    }
  }
}

// Random lines, line ends in runs and alone, into a buffer just as big as the copy, or with
// room to spare, against the byte loop.
TEST(CopyWithCrLf, AgreesWithAByteByByteCopy) {
  const LevelReset levelReset;
  std::mt19937 rng(8086);
  for (int round = 0; round < 20000; ++round) {
    const char lineEnd = round % 2 ? '\n' : '\r';
    std::string bytes;
    const size_t target = rng() % 4 == 0 ? rng() % 2000 : rng() % 200;
    while (bytes.size() < target) {
      const unsigned kind = rng() % 4;
      if (kind == 0) {
        bytes.append(rng() % 4, lineEnd);
      } else {
        bytes.append(rng() % (kind == 1 ? 80 : 8), "xy\r\n\x1A "[rng() % 6 / (kind == 3 ? 1 : 3)]);
        bytes += lineEnd;
      }
    }
    const std::string expected = ReferenceCrLfCopy(bytes, lineEnd);
    const size_t spare = rng() % 3 == 0 ? rng() % 200 : 0;
    for (const ScanWay& way : WaysHere()) {
      Take(way);
      ASSERT_EQ(CopiedWithCrLf(way, bytes, lineEnd, expected.size() + spare), expected)
          << way.Name << " " << testing::PrintToString(bytes) << " spare " << spare;
    }
  }
}

}  // namespace
