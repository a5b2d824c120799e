// The line scans on bytes in memory: each case runs through the scan in use (sixteen bytes at a
// time where the host has SSE2) and through the portable byte loop, which must agree.
#include "platform/line_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct ScanWay {
  const char* name;
  const unsigned char* (*findLineStop)(const unsigned char*, const unsigned char*);
  TextLineRun (*wholeLines)(const unsigned char*, size_t, TextLineEnd);
};

const ScanWay Ways[] = {
    {"in use", FindLineStop, TextWholeLines},
    {"portable", FindLineStopPortable, TextWholeLinesPortable},
};

const unsigned char* Data(const std::string& text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

// Where the way finds the first line stop in text's first limit bytes.
size_t StopIn(const ScanWay& way, const std::string& text, size_t limit) {
  return static_cast<size_t>(way.findLineStop(Data(text), Data(text) + limit) - Data(text));
}

TEST(FindLineStop, Cases) {
  struct Row {
    std::string bytes;
    size_t stop;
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
  for (const ScanWay& way : Ways) {
    SCOPED_TRACE(way.name);
    for (const Row& row : rows) {
      EXPECT_EQ(StopIn(way, row.bytes, row.bytes.size()), row.stop)
          << testing::PrintToString(row.bytes);
    }
  }
}

// Each stop at every place of the first blocks of sixteen bytes, from every start within a
// block, and never past the limit.
TEST(FindLineStop, EveryPlaceEveryStartAndTheLimit) {
  for (const ScanWay& way : Ways) {
    SCOPED_TRACE(way.name);
    for (const char stop : {'\r', '\n', '\x1A'}) {
      for (size_t place = 0; place < 50; ++place) {
        std::string text(60, 'a');
        text[place] = stop;
        for (size_t start = 0; start < 16 && start <= place; ++start) {
          const auto* from = Data(text) + start;
          EXPECT_EQ(way.findLineStop(from, Data(text) + text.size()), Data(text) + place)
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
      ++run.lines;
      run.length = at + 1;
      continue;
    }
    if (end == TextLineEnd::CrLf && bytes[at] == '\r' && at + 1 == bytes.size()) break;
    if (bytes[at] == '\r' || bytes[at] == '\n' || bytes[at] == '\x1A') {
      run.stoppedBy = TextRunStop::ForeignStop;
      break;
    }
  }
  return run;
}

// Line ends at every place of a 16-byte block, a CR as the last byte of a block with its LF as
// the first of the next, other line ends and Ctrl-Z among them.
TEST(TextWholeLines, AgreeWithAByteByByteScan) {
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
      for (const ScanWay& way : Ways) {
        const TextLineRun got = way.wholeLines(Data(bytes), bytes.size(), end);
        const std::string shown = testing::PrintToString(bytes) + " ending " +
                                  std::to_string(static_cast<int>(end)) + " " + way.name;
        ASSERT_EQ(got.length, expected.length) << shown;
        ASSERT_EQ(got.lines, expected.lines) << shown;
        ASSERT_EQ(got.stoppedBy, expected.stoppedBy) << shown;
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
  struct Row {
    std::string bytes;
    TextLineEnd end;
    size_t length;
    size_t lines;
    TextRunStop stoppedBy;
  };
  const TextLineEnd CrLf = TextLineEnd::CrLf;
  const TextLineEnd Lf = TextLineEnd::Lf;
  const TextLineEnd Cr = TextLineEnd::Cr;
  const TextRunStop DataEnd = TextRunStop::DataEnd;
  const TextRunStop Foreign = TextRunStop::ForeignStop;
  const Row rows[] = {
      {"", CrLf, 0, 0, DataEnd},
      {"abc", CrLf, 0, 0, DataEnd},
      {"a\r\nb\r\n", CrLf, 6, 2, DataEnd},
      {"a\r\nb", CrLf, 3, 1, DataEnd},
      {"a\r\nb\r", CrLf, 3, 1, DataEnd},  // the last CR's LF is not there yet
      {"a\r\nb\rc\r\n", CrLf, 3, 1, Foreign},
      {"a\r\nb\nc\r\n", CrLf, 3, 1, Foreign},
      {"a\r\n\x1A\r\n", CrLf, 3, 1, Foreign},
      {"a\r\n\r\r\n", CrLf, 3, 1, Foreign},
      {"\r\n\r\n\r\n", CrLf, 6, 3, DataEnd},
      {std::string(15, 'a') + "\r\n" + std::string(30, 'b') + "\r\n", CrLf, 49, 2, DataEnd},
      {std::string(15, 'a') + "\r" + std::string(30, 'b'), CrLf, 0, 0, Foreign},
      {std::string(31, 'a') + "\n", CrLf, 0, 0, Foreign},
      {"", Lf, 0, 0, DataEnd},
      {"a\nb\n", Lf, 4, 2, DataEnd},
      {"a\nb", Lf, 2, 1, DataEnd},
      {"\n\n\n", Lf, 3, 3, DataEnd},
      {"a\nb\r\n", Lf, 2, 1, Foreign},
      {"a\nb\r", Lf, 2, 1, Foreign},
      {"a\n\x1A\n", Lf, 2, 1, Foreign},
      {std::string(31, 'a') + "\n" + std::string(20, 'b') + "\n", Lf, 53, 2, DataEnd},
      {std::string(15, 'a') + "\r\n", Lf, 0, 0, Foreign},
      {"", Cr, 0, 0, DataEnd},
      {"a\rb\r", Cr, 4, 2, DataEnd},
      {"a\rb\r\nc\r", Cr, 4, 2, Foreign},  // the LF still belongs to the CR before it
      {"a\rb\nc\r", Cr, 2, 1, Foreign},
      {"\r\r\x1A\r", Cr, 2, 2, Foreign},
      {std::string(15, 'a') + "\r" + std::string(20, 'b') + "\r", Cr, 37, 2, DataEnd},
      // Many lines, more than a byte can count in one place.
      {Repeated("\r\n", 5000), CrLf, 10000, 5000, DataEnd},
      {Repeated("\n", 5000) + "\r", Lf, 5000, 5000, Foreign},
      {Repeated("\r", 5000), Cr, 5000, 5000, DataEnd},
      {Repeated("ab\r\n", 3000) + "ab\n", CrLf, 12000, 3000, Foreign},
  };
  for (const ScanWay& way : Ways) {
    SCOPED_TRACE(way.name);
    for (const Row& row : rows) {
      const TextLineRun run = way.wholeLines(Data(row.bytes), row.bytes.size(), row.end);
      EXPECT_EQ(run.length, row.length) << testing::PrintToString(row.bytes);
      EXPECT_EQ(run.lines, row.lines) << testing::PrintToString(row.bytes);
      EXPECT_EQ(run.stoppedBy, row.stoppedBy) << testing::PrintToString(row.bytes);
    }
  }
}

}  // namespace
