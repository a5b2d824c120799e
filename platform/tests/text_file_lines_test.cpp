// DOS text files read and written by the line rules, on real files: line ends, Ctrl-Z, lines
// longer than the buffer, writing with CR LF, how files are opened and created, and the bytes
// that peek and skip hand over for runs of whole lines.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/runtime_error.h"
#include "platform/tests/text_file_fixture.h"
#include "platform/text_file.h"
#include "scan/scan_lines.h"

namespace rztest {
namespace {

using ::testing::ElementsAre;

struct LineCase {
  const char* Title;
  std::string Input;
  std::vector<std::string> Lines;
};

const LineCase LineCases[] = {
    {"empty file", "", {""}},
    {"carriage returns", "one\rtwo\r", {"one", "two"}},
    {"carriage return line feed", "one\r\ntwo\r\n", {"one", "two"}},
    {"bare line feeds", "one\ntwo\n", {"one", "two"}},
    {"line feed then carriage return is two ends", "one\n\rtwo", {"one", "", "two"}},
    {"only one line feed belongs to a carriage return", "one\r\n\ntwo", {"one", "", "two"}},
    {"two carriage returns", "one\r\r\ntwo", {"one", "", "two"}},
    {"mixed ends", "a\rb\nc\r\nd\n\re", {"a", "b", "c", "d", "", "e"}},
    {"no final line end", "one\r\ntwo", {"one", "two"}},
    {"final carriage return alone", "one\r", {"one"}},
    {"one empty line", "\r\n", {""}},
    {"two empty lines", "\r\n\r\n", {"", ""}},
    {"bare line feed only", "\n", {""}},
    {"control bytes are text",
     std::string("a\tb\0c\x1B[m\x07\r\n", 10),
     {std::string("a\tb\0c\x1B[m\x07", 9)}},
    {"Ctrl-Z mid-line ends the text", "one\r\ntw\x1Ao\r\nthree\r\n", {"one", "tw"}},
    {"Ctrl-Z between lines", "one\r\ntwo\r\n\x1Athree\r\n", {"one", "two"}},
    {"Ctrl-Z after a carriage return's line feed", "one\r\n\x1A", {"one"}},
    {"Ctrl-Z at the start",
     "\x1A"
     "one\r\n",
     {""}},
    {"a line longer than 255 is whole",
     std::string(300, 'L') + "\r\nnext",
     {std::string(300, 'L'), "next"}},
    // The carriage return is the last byte of the first buffer fill, its line feed the first of
    // the next one.
    {"carriage return ends a fill", X + "\r\nnext\r\n", {X, "next"}},
    {"carriage return ends a fill, file ends with its line feed", X + "\r\n", {X}},
    {"carriage return ends a fill, another follows", X + "\r\rnext", {X, "", "next"}},
    {"carriage return ends a fill, Ctrl-Z follows its line feed", X + "\r\n\x1Anext", {X}},
    {"line fills the buffer exactly", Y + "\r\nnext", {Y, "next"}},
    {"line fills the buffer exactly, no line end", Y, {Y}},
};

TEST_F(TextFileTest, ReadsLinesByTheLineRules) {
  for (const LineCase& c : LineCases) {
    SCOPED_TRACE(c.Title);
    EXPECT_EQ(LinesOf(c.Input), c.Lines);
    EXPECT_FALSE(RuntimeErrorPending());
  }
}

TEST_F(TextFileTest, CopyWritesEveryLineWithCarriageReturnLineFeed) {
  for (const LineCase& c : LineCases) {
    SCOPED_TRACE(c.Title);
    std::string expected;
    for (const std::string& line : c.Lines) expected += line + "\r\n";
    EXPECT_EQ(CopyOf(c.Input), expected);
  }
}

TEST_F(TextFileTest, OneMebibyteLineIsReadAndWrittenWhole) {
  std::string line(1 << 20, ' ');
  unsigned state = 12345;
  for (char& ch : line) {
    state = state * 1103515245u + 12345u;
    unsigned char byte = static_cast<unsigned char>(state >> 16);
    if (byte == 0x0D || byte == 0x0A || byte == 0x1A) byte = '#';
    ch = static_cast<char>(byte);
  }
  WriteBytes("VBBS.BAS", line + "\r\nend");
  ASSERT_TRUE(TextOpenRead(InFile, "VBBS.BAS"));
  int pieces = 0;
  EXPECT_EQ(ReadLine(InFile, &pieces), line);
  EXPECT_GE(pieces, 8);  // streamed through the buffer, not held whole
  EXPECT_EQ(ReadLine(InFile), "end");
  EXPECT_TRUE(TextEof(InFile));
  TextClose(InFile);

  EXPECT_EQ(CopyOf(line + "\r\nend"), line + "\r\nend\r\n");
}

TEST_F(TextFileTest, EndOfFileTestAndReadingPastTheEnd) {
  WriteBytes("VBBS.BAS", "one\r\n");
  ASSERT_TRUE(TextOpenRead(InFile, "VBBS.BAS"));
  EXPECT_FALSE(TextEof(InFile));
  EXPECT_EQ(ReadLine(InFile), "one");
  EXPECT_TRUE(TextEof(InFile));
  for (int i = 0; i < 3; ++i) {
    TextPiece piece = TextReadPiece(InFile);
    EXPECT_EQ(piece.Length, 0u);
    EXPECT_TRUE(piece.LineComplete);
    EXPECT_TRUE(TextEof(InFile));
  }
  EXPECT_FALSE(RuntimeErrorPending());
}

TEST_F(TextFileTest, CtrlZIsNeverConsumed) {
  WriteBytes("VBBS.BAS",
             "ab\x1A"
             "cd\r\n");
  ASSERT_TRUE(TextOpenRead(InFile, "VBBS.BAS"));
  EXPECT_FALSE(TextEof(InFile));
  EXPECT_EQ(ReadLine(InFile), "ab");
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(TextEof(InFile));
    EXPECT_EQ(ReadLine(InFile), "");
  }
  EXPECT_FALSE(RuntimeErrorPending());
}

TEST_F(TextFileTest, EmptyFileIsAtItsEndAtOnce) {
  WriteBytes("VBBS.BAS", "");
  ASSERT_TRUE(TextOpenRead(InFile, "VBBS.BAS"));
  EXPECT_TRUE(TextEof(InFile));
  EXPECT_EQ(ReadLine(InFile), "");
  EXPECT_TRUE(TextEof(InFile));
}

TEST_F(TextFileTest, PiecesPointIntoTheBufferAndEndAtItsEnd) {
  WriteBytes("VBBS.BAS", Y + "z\r\n");
  ASSERT_TRUE(TextOpenRead(InFile, "VBBS.BAS"));
  TextPiece first = TextReadPiece(InFile);
  EXPECT_EQ(first.Data, InFile.Buffer);
  EXPECT_EQ(first.Length, TextFileBufferSize);
  EXPECT_FALSE(first.LineComplete);
  TextPiece last = TextReadPiece(InFile);
  EXPECT_EQ(Bytes(last), "z");
  EXPECT_TRUE(last.LineComplete);
}

TEST_F(TextFileTest, WritesLinesWithCarriageReturnLineFeed) {
  TextCreate(OutFile, "VBBS.QV");
  TextWriteLine(OutFile, Data("first"), 5);
  TextWrite(OutFile, Data("sec"), 3);
  TextWrite(OutFile, Data("ond"), 3);
  TextWriteLineEnd(OutFile);
  TextWriteLine(OutFile, nullptr, 0);
  TextClose(OutFile);
  EXPECT_FALSE(RuntimeErrorPending());
  EXPECT_EQ(ReadBytes("VBBS.QV"), "first\r\nsecond\r\n\r\n");
  TextClose(OutFile);  // closing a closed file does nothing
  EXPECT_FALSE(RuntimeErrorPending());
}

// The old text stays whole until the new one is complete, then the new one takes its place
// (with the old one's permission bits on POSIX: text_file_posix_test.cpp).
TEST_F(TextFileTest, CreateReplacesAnExistingFileAtTheClose) {
  const std::string old = std::string(5000, 'o') + "\r\n";
  WriteBytes("VBBS.QV", old);
  TextCreate(OutFile, "VBBS.QV");
  TextWriteLine(OutFile, Data("new"), 3);
  TextWrite(OutFile, Data(Y), Y.size());
  EXPECT_EQ(ReadBytes("VBBS.QV"), old);
  TextClose(OutFile);
  EXPECT_EQ(RuntimeErrorCode(), 0);
  EXPECT_EQ(ReadBytes("VBBS.QV"), "new\r\n" + Y);
  EXPECT_THAT(DirectoryNames(), ElementsAre("VBBS.QV"));
}

// A line end or a Ctrl-Z at every place of the first blocks of sixteen bytes, and after a
// line read before it.
TEST_F(TextFileTest, LineStopsAreFoundAtEveryOffset) {
  for (const std::string& head : {std::string(), std::string("first\r\n")}) {
    for (size_t offset = 0; offset < 50; ++offset) {
      SCOPED_TRACE(offset);
      const std::string text(offset, 't');
      const std::string middle(30, 'm');
      std::vector<std::string> before;
      if (!head.empty()) before.push_back("first");
      before.push_back(text);
      std::vector<std::string> lines = before;
      lines.push_back("rest");
      std::vector<std::string> three = before;
      three.push_back(middle);
      three.push_back("rest");
      EXPECT_EQ(LinesOf(head + text + "\r" + middle + "\rrest"), three);
      EXPECT_EQ(LinesOf(head + text + "\n" + middle + "\nrest"), three);
      EXPECT_EQ(LinesOf(head + text + "\r\nrest"), lines);
      // The end-of-file test sees a Ctrl-Z at the start of a line: no empty line after "first".
      if (text.empty() && !head.empty()) before.pop_back();
      EXPECT_EQ(LinesOf(head + text + "\x1A" + middle + "\r\n"), before);
    }
  }
}

TEST_F(TextFileTest, PeekShowsTheBufferedBytesAndConsumesNothing) {
  WriteBytes("VBBS.BAS", "one\r\ntwo\r\nthree");
  ASSERT_TRUE(TextOpenRead(InFile, "VBBS.BAS"));
  EXPECT_EQ(Bytes(TextPeek(InFile)), "one\r\ntwo\r\nthree");
  EXPECT_EQ(Bytes(TextPeek(InFile)), "one\r\ntwo\r\nthree");
  EXPECT_EQ(ReadLine(InFile), "one");
  // The LF of the CR just read is not shown.
  EXPECT_EQ(Bytes(TextPeek(InFile)), "two\r\nthree");
  TextSkip(InFile, 5);
  EXPECT_EQ(Bytes(TextPeek(InFile)), "three");
  TextSkip(InFile, 100);  // at most what is shown
  EXPECT_EQ(TextPeek(InFile).Length, 0u);
  EXPECT_TRUE(TextEof(InFile));
  EXPECT_EQ(ReadLine(InFile), "");
  EXPECT_FALSE(RuntimeErrorPending());
}

TEST_F(TextFileTest, SkipThroughACarriageReturnDropsItsLineFeed) {
  WriteBytes("VBBS.BAS", "ab\r\ncd\r\r\nef\r\n");
  ASSERT_TRUE(TextOpenRead(InFile, "VBBS.BAS"));
  TextSkip(InFile, 3);  // "ab" and its CR
  EXPECT_EQ(ReadLine(InFile), "cd");
  EXPECT_EQ(Bytes(TextPeek(InFile)), "\r\nef\r\n");
  TextSkip(InFile, 1);  // a CR alone: an empty line, with its LF
  EXPECT_EQ(Bytes(TextPeek(InFile)), "ef\r\n");
  TextSkip(InFile, 1);  // not through a CR: the rest of the line is read as usual
  EXPECT_EQ(ReadLine(InFile), "f");
  EXPECT_TRUE(TextEof(InFile));
  TextClose(InFile);

  // The CR as the last byte of a fill, its LF the first of the next.
  WriteBytes("VBBS.BAS", X + "\r\nnext\r\n");
  ASSERT_TRUE(TextOpenRead(InFile, "VBBS.BAS"));
  const TextBuffered first = TextPeek(InFile);
  ASSERT_EQ(first.Length, TextFileBufferSize);
  TextSkip(InFile, first.Length);
  EXPECT_EQ(Bytes(TextPeek(InFile)), "next\r\n");
  EXPECT_EQ(ReadAllLines(InFile), std::vector<std::string>{"next"});
}

TEST_F(TextFileTest, PeekReadsOnlyWhenNothingIsBuffered) {
  WriteBytes("VBBS.BAS", Y + "tail\r\n");
  ASSERT_TRUE(TextOpenRead(InFile, "VBBS.BAS"));
  const TextBuffered first = TextPeek(InFile);
  EXPECT_EQ(first.Data, InFile.Buffer);
  EXPECT_EQ(first.Length, TextFileBufferSize);
  TextSkip(InFile, first.Length - 2);
  EXPECT_EQ(Bytes(TextPeek(InFile)), "yy");
  TextSkip(InFile, 2);
  EXPECT_EQ(Bytes(TextPeek(InFile)), "tail\r\n");
  EXPECT_EQ(ReadAllLines(InFile), std::vector<std::string>{"tail"});
}

// Runs of whole lines taken by peek and skip, mixed with line reads, give the lines the reads
// alone give, across buffer fills and whatever the line ends.
TEST_F(TextFileTest, PeekAndSkipOfWholeLinesKeepTheLineRules) {
  unsigned state = 4242;
  auto next = [&state](unsigned range) {
    state = state * 1103515245u + 12345u;
    return (state >> 8) % range;
  };
  const char* ends[] = {"\r\n", "\n", "\r", "\n\r"};
  for (unsigned round = 0; round < 12; ++round) {
    std::string input;
    while (input.size() < 3 * TextFileBufferSize) {
      input.append(next(8) == 0 ? next(5000) : next(60), static_cast<char>('a' + next(26)));
      // Only CR LF, only LF, only CR, or any.
      input += ends[round % 4 == 3 ? next(4) : round % 4];
    }
    if (round % 4 == 3) input.insert(next(static_cast<unsigned>(input.size())), "\x1A");
    const std::vector<std::string> expected = LinesOf(input);

    ASSERT_TRUE(TextOpenRead(InFile, "VBBS.BAS"));
    std::vector<std::string> lines;
    do {
      lines.push_back(ReadLine(InFile));
      if (TextEof(InFile)) break;
      const TextBuffered buffered = TextPeek(InFile);
      const size_t shown = next(2) ? buffered.Length : std::min<size_t>(next(300), buffered.Length);
      const TextLineEnd kinds[] = {TextLineEnd::CrLf, TextLineEnd::Lf, TextLineEnd::Cr};
      const char* const endings[] = {"\r\n", "\n", "\r"};
      const unsigned kind = next(3);
      const TextLineRun run = TextWholeLines(buffered.Data, shown, kinds[kind]);
      const std::string bytes = Bytes(buffered).substr(0, run.Length);
      const std::string ending = endings[kind];
      for (size_t at = 0; at < run.Length;) {
        const size_t end = bytes.find(ending, at);
        ASSERT_LT(end, run.Length);
        lines.push_back(bytes.substr(at, end - at));
        at = end + ending.size();
      }
      TextSkip(InFile, run.Length);
    } while (!TextEof(InFile));
    TextClose(InFile);
    EXPECT_FALSE(RuntimeErrorPending());
    ASSERT_EQ(lines, expected) << "round " << round;
  }
}

TEST_F(TextFileTest, PeekAndSkipDoNothingWhileAnErrorIsPendingOrOnTheWrongFile) {
  WriteBytes("VBBS.BAS", "one\r\n");
  ASSERT_TRUE(TextOpenRead(InFile, "VBBS.BAS"));
  RuntimeErrorRaise(5, "somewhere else");
  EXPECT_EQ(TextPeek(InFile).Length, 0u);
  TextSkip(InFile, 2);
  EXPECT_EQ(RuntimeErrorCode(), 5);
  RuntimeErrorClear();
  EXPECT_EQ(Bytes(TextPeek(InFile)), "one\r\n");

  TextCreate(OutFile, "VBBS.QV");
  EXPECT_EQ(TextPeek(OutFile).Length, 0u);
  EXPECT_EQ(RuntimeErrorCode(), 6);
  RuntimeErrorClear();
  TextFile closed;
  TextSkip(closed, 1);
  EXPECT_EQ(RuntimeErrorCode(), 6);
}

TEST_F(TextFileTest, WriteRoomIsWhatFitsBeforeTheDisk) {
  TextCreate(OutFile, "VBBS.QV");
  EXPECT_EQ(TextWriteRoom(OutFile), TextFileBufferSize);
  TextWriteLine(OutFile, Data("line"), 4);
  EXPECT_EQ(TextWriteRoom(OutFile), TextFileBufferSize - 6);
  TextWrite(OutFile, Data(Y), TextWriteRoom(OutFile));
  EXPECT_EQ(TextWriteRoom(OutFile), 0u);
  EXPECT_EQ(WrittenSize(OutFile), 0);  // a full buffer waits for more
  TextWrite(OutFile, Data("z"), 1);
  EXPECT_EQ(WrittenSize(OutFile), static_cast<long long>(TextFileBufferSize));
  EXPECT_EQ(TextWriteRoom(OutFile), TextFileBufferSize - 1);

  WriteBytes("VBBS.BAS", "x\r\n");
  ASSERT_TRUE(TextOpenRead(InFile, "VBBS.BAS"));
  EXPECT_EQ(TextWriteRoom(InFile), 0u);
  RuntimeErrorRaise(5, "somewhere else");
  EXPECT_EQ(TextWriteRoom(OutFile), 0u);
}

// Lines ended by LF or CR alone go out with CR LF as TextWriteLine would write each: in one go
// when twice their size fits the buffer, else line by line. Either way the buffer reaches the
// disk at the same points, so that a failing write comes where it would.
TEST_F(TextFileTest, LinesEndedByOneByteAreWrittenWithCrLfAsLineByLine) {
  struct Row {
    const char* Title;
    size_t Prefill;
    std::string Lines;
    char LineEnd;
  };
  std::string forty;
  while (forty.size() < 100000) forty += std::string(39, 'f') + "\n";
  const Row rows[] = {
      {"a few LF lines", 0, "a\nbc\n\nd\n", '\n'},
      {"a few CR lines", 10, "a\rbc\r\rd\r", '\r'},
      {"a CR among LF lines is text", 0, "a\rb\nc\n", '\n'},
      {"more than half the buffer", 0, forty, '\n'},
      {"across the end of the buffer", TextFileBufferSize - 100, forty, '\n'},
      {"filling it exactly", TextFileBufferSize - 8, "abc\n\n\n", '\n'},
      {"a line longer than the buffer", 3, std::string(300000, 'L') + "\r", '\r'},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Title);
    const std::string fill(row.Prefill, 'p');
    std::string written[2];
    long long onDisk[2] = {};
    for (int way = 0; way < 2; ++way) {
      TextCreate(OutFile, "VBBS.QV");
      TextWrite(OutFile, Data(fill), fill.size());
      if (way == 0) {
        TextWriteLinesWithCrLf(OutFile, Data(row.Lines), row.Lines.size(),
                               static_cast<unsigned char>(row.LineEnd));
      } else {
        for (size_t from = 0; from < row.Lines.size();) {
          const size_t stop = row.Lines.find(row.LineEnd, from);
          TextWriteLine(OutFile, Data(row.Lines) + from, stop - from);
          from = stop + 1;
        }
      }
      onDisk[way] = WrittenSize(OutFile);
      TextClose(OutFile);
      ASSERT_FALSE(RuntimeErrorPending());
      written[way] = ReadBytes("VBBS.QV");
    }
    std::string expected = fill;
    for (char ch : row.Lines)
      expected += ch == row.LineEnd ? std::string("\r\n") : std::string(1, ch);
    EXPECT_TRUE(written[0] == expected);
    EXPECT_TRUE(written[1] == expected);
    EXPECT_EQ(onDisk[0], onDisk[1]);
  }
}

}  // namespace
}  // namespace rztest
