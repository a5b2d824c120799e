// The presenter's snapshot of the console model as UTF-8 text, without a terminal.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/ctrl_break.h"
#include "platform/presenter.h"
#include "platform/runtime_error.h"
#include "platform/screen_text.h"

namespace {

// Drives the console model through its public write calls and compares what comes out: the UTF-8
// text of PresenterSnapshot, and the row and scroll chosen for the cursor at the end of a run. The
// model, the pending error and the Ctrl-Break flag are shared by the whole process, so they are
// reset before each test. The parameterised end tests build on the same fixture.
class SnapshotTest : public ::testing::Test {
 protected:
  // A pending error or Ctrl-Break would stop the writes before they reach the model.
  void SetUp() override {
    ConsoleReset();
    RuntimeErrorClear();
    CtrlBreakPressed = 0;
  }

  static void Write(const std::string& text) {
    for (char ch : text) ConsoleWriteChar(static_cast<unsigned char>(ch));
  }
  static std::string Snapshot() {
    char buffer[8192];
    // The largest screen fits: 25 rows of 80 glyphs at up to 3 bytes, plus a line end each, make
    // 6025 bytes.
    unsigned long length = PresenterSnapshot(buffer, sizeof buffer);
    return std::string(buffer, length);
  }
};

TEST_F(SnapshotTest, BlankScreenIsEmpty) {
  EXPECT_EQ(Snapshot(), "");
}

TEST_F(SnapshotTest, RowsUpToTheLastNonBlankWithoutTrailingBlanks) {
  ConsoleGotoXY(3, 2);
  Write("ab  ");
  ConsoleGotoXY(1, 4);
  ConsoleWriteChar(0x01);
  ConsoleWriteChar(0x1B);
  ConsoleWriteChar(0x7F);
  ConsoleWriteChar(' ');
  ConsoleWriteChar(0xB3);
  ConsoleWriteChar(0xFE);
  ConsoleWriteChar(0x00);
  ConsoleWriteChar(0xFF);
  ConsoleGotoXY(1, 6);
  ConsoleWriteChar(0x00);  // blank too: row 6 does not count
  ConsoleWriteChar(0xFF);
  // Rows 1 and 3 give bare line ends, and the 00h and FFh closing row 4 are trimmed like spaces.
  EXPECT_EQ(Snapshot(), "\n  ab\n\n\u263A\u2190\u2302 \u2502\u25A0\n");
}

TEST_F(SnapshotTest, FullRowAndBlanksInside) {
  ConsoleGotoXY(1, 25);
  // An odd count ends on 'x' (i = 78), so no blank is trimmed, and stopping before column 80 keeps
  // the bottom row from scrolling.
  for (int i = 0; i < 79; ++i) ConsoleWriteChar(i % 2 == 0 ? 'x' : 0x00);
  std::string expected(24, '\n');
  for (int i = 0; i < 79; ++i) expected += i % 2 == 0 ? 'x' : ' ';
  expected += '\n';
  EXPECT_EQ(Snapshot(), expected);
}

TEST_F(SnapshotTest, CutsAtTheBufferSize) {
  Write("\x01hello");
  char buffer[4] = {};
  // The 01h glyph takes three bytes, so only 'h' still fits.
  EXPECT_EQ(PresenterSnapshot(buffer, sizeof buffer), 4u);
  EXPECT_EQ(std::string(buffer, 4), "\u263Ah");
}

TEST_F(SnapshotTest, FortyColumnModeShowsFortyColumns) {
  ConsoleSelectMode(1);
  // The 41st character (i = 40, 40 % 26 = 14) is 'o' and wraps to row 2.
  for (int i = 0; i < 41; ++i) ConsoleWriteChar(static_cast<unsigned char>('a' + i % 26));
  std::string first;
  for (int i = 0; i < 40; ++i) first += static_cast<char>('a' + i % 26);
  EXPECT_EQ(Snapshot(), first + "\no\n");
}

// Where every host leaves its cursor at the end, on a host of shown columns x rows.
struct EndCase {
  const char* Name;
  std::vector<std::pair<int, int>> Glyphs;  // (column, row) of each visible glyph written
  int CursorRow;
  int Columns;
  int Rows;
  int LastShownRow;
  ScreenEndPlace Place;
  bool Fits;
};

// GoogleTest finds this by overload and prints the case's name instead of its raw bytes.
void PrintTo(const EndCase& c, std::ostream* os) {
  *os << c.Name;
}

// SnapshotTest already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class ScreenEndTest : public SnapshotTest, public testing::WithParamInterface<EndCase> {};

TEST_P(ScreenEndTest, CursorGoesBelowTheCursorAndTheLastShownText) {
  const EndCase& c = GetParam();
  for (const auto& [column, row] : c.Glyphs) {
    ConsoleGotoXY(static_cast<uint8_t>(column), static_cast<uint8_t>(row));
    ConsoleWriteChar('x');
  }
  // Blank glyphs never count as text.
  ConsoleGotoXY(1, 23);
  ConsoleWriteChar(0x00);
  ConsoleWriteChar(0xFF);
  ConsoleWriteChar(' ');
  // Set last, because each write above moves the cursor.
  ConsoleGotoXY(1, static_cast<uint8_t>(c.CursorRow));

  const int lastShownRow = ScreenTextLastRow(c.Columns, c.Rows);
  EXPECT_EQ(lastShownRow, c.LastShownRow);
  // The expected row is the lower of the cursor's row and the one below the text, held to the
  // host's height: text to 14 with the cursor at 20 gives 20. Scroll is expected only when text
  // fills the host's bottom row.
  const ScreenEndPlace place = ScreenTextEndPlace(lastShownRow, c.Rows);
  EXPECT_EQ(place.Row, c.Place.Row);
  EXPECT_EQ(place.Scroll, c.Place.Scroll);
  // Only text decides this: a cursor on row 24 of a 20-row host still fits, a glyph in column 50
  // of 40 does not.
  EXPECT_EQ(ScreenTextFits(c.Columns, c.Rows), c.Fits);
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, ScreenEndTest,
    testing::Values(
        EndCase{"BlankScreen", {}, 1, 80, 25, 0, {1, false}, true},
        EndCase{"BelowTheText", {{3, 2}, {80, 14}}, 14, 80, 25, 14, {15, false}, true},
        EndCase{"AtTheCursorBelowTheText", {{3, 2}, {1, 14}}, 20, 80, 25, 14, {20, false}, true},
        EndCase{"TextOnTheLastRow", {{1, 25}}, 5, 80, 25, 25, {25, true}, true},
        EndCase{"TallerHost", {{1, 25}}, 5, 80, 40, 25, {26, false}, true},
        EndCase{"ShortHostFullToItsBottom", {{1, 10}, {1, 14}}, 14, 80, 10, 10, {10, true}, false},
        EndCase{"ShortHostTextAboveItsBottom", {{1, 2}, {1, 14}}, 3, 80, 10, 2, {3, false}, false},
        EndCase{"ShortHostCursorBelowIt", {{1, 4}}, 24, 80, 20, 4, {20, false}, true},
        EndCase{
            "NarrowHostHidesTheRightColumns", {{1, 3}, {50, 9}}, 9, 40, 25, 3, {9, false}, false}),
    [](const testing::TestParamInfo<EndCase>& param) { return std::string(param.param.Name); });

}  // namespace
