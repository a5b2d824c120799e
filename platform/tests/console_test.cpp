// The console model as every other module sees it, driven in-process (no presenter started).
#include "platform/console.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/ctrl_break.h"
#include "platform/presenter.h"
#include "platform/runtime_error.h"
#include "platform/video_bios.h"

namespace {

template <class Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  return info.param.name;
}

std::vector<uint16_t> Waits;
void RecordWait(uint16_t milliseconds) {
  Waits.push_back(milliseconds);
}

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ConsoleReset();
    RuntimeErrorClear();
    CtrlBreakPressed = 0;
    Waits.clear();
    ClockWait = RecordWait;
  }
  void TearDown() override { ClockWait = ClockSleep; }

  static void Write(const std::string& text) {
    for (char ch : text) ConsoleWriteChar(static_cast<unsigned char>(ch));
  }
  static const ConsoleCell& Cell(int column, int row) { return Console.cells[row - 1][column - 1]; }
  static std::string RowText(int row) {
    std::string text;
    for (int column = 1; column <= Console.columns; ++column) {
      text += static_cast<char>(Cell(column, row).glyph);
    }
    return text;
  }
  static void ExpectCursor(int column, int row) {
    EXPECT_EQ(ConsoleWhereX(), column);
    EXPECT_EQ(ConsoleWhereY(), row);
  }
};

TEST_F(ConsoleTest, StartsBlankIn07WithTheCursorHome) {
  ScreenAttr = 0x4E;
  Write("dirty");
  ConsoleReset();
  EXPECT_EQ(ScreenAttr, 0x07);
  EXPECT_EQ(Console.columns, 80);
  EXPECT_TRUE(Console.cursorVisible);
  ExpectCursor(1, 1);
  for (int row = 1; row <= ConsoleRowCount; ++row) {
    for (int column = 1; column <= ConsoleMaxColumns; ++column) {
      ASSERT_EQ(Cell(column, row).glyph, ' ');
      ASSERT_EQ(Cell(column, row).attr, 0x07);
    }
  }
}

TEST_F(ConsoleTest, WritesGlyphInScreenAttrAndAdvances) {
  ConsoleGotoXY(10, 4);
  ScreenAttr = 0x1E;
  Write("Ab");
  EXPECT_EQ(Cell(10, 4).glyph, 'A');
  EXPECT_EQ(Cell(11, 4).glyph, 'b');
  EXPECT_EQ(Cell(11, 4).attr, 0x1E);
  EXPECT_EQ(Cell(12, 4).attr, 0x07);
  ExpectCursor(12, 4);
}

struct ControlCase {
  const char* name;
  unsigned char byte;
  int startColumn, startRow;
  int column, row;  // the cursor afterwards
  bool drawn;
};

class ControlByteTest : public ConsoleTest, public ::testing::WithParamInterface<ControlCase> {};

TEST_P(ControlByteTest, MovesOrDraws) {
  const ControlCase& c = GetParam();
  ConsoleGotoXY(static_cast<uint8_t>(c.startColumn), static_cast<uint8_t>(c.startRow));
  ScreenAttr = 0x2F;
  ConsoleWriteChar(c.byte);
  ExpectCursor(c.column, c.row);
  const ConsoleCell& cell = Cell(c.startColumn, c.startRow);
  if (c.drawn) {
    EXPECT_EQ(cell.glyph, c.byte);
    EXPECT_EQ(cell.attr, 0x2F);
  } else {
    EXPECT_EQ(cell.glyph, ' ');
    EXPECT_EQ(cell.attr, 0x07);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, ControlByteTest,
    ::testing::Values(
        ControlCase{"Bell", 7, 5, 3, 5, 3, false}, ControlCase{"Backspace", 8, 5, 3, 4, 3, false},
        ControlCase{"BackspaceAtColumnOne", 8, 1, 3, 1, 3, false},
        ControlCase{"LineFeedKeepsColumn", 10, 5, 3, 5, 4, false},
        ControlCase{"CarriageReturn", 13, 5, 3, 1, 3, false},
        ControlCase{"Nul", 0, 5, 3, 6, 3, true}, ControlCase{"Tab", 9, 5, 3, 6, 3, true},
        ControlCase{"FormFeed", 12, 5, 3, 6, 3, true}, ControlCase{"Escape", 27, 5, 3, 6, 3, true},
        ControlCase{"Delete", 127, 5, 3, 6, 3, true}),
    CaseName<ControlCase>);

TEST_F(ConsoleTest, BellIsCountedAndBackspaceErasesNothing) {
  Write("ab\b\a\a");
  EXPECT_EQ(Console.bellCount, 2u);
  EXPECT_EQ(Cell(2, 1).glyph, 'b');
  ExpectCursor(2, 1);
}

TEST_F(ConsoleTest, WrapsRightAfterTheLastColumn) {
  ConsoleGotoXY(79, 3);
  Write("xy");
  EXPECT_EQ(Cell(80, 3).glyph, 'y');
  ExpectCursor(1, 4);
  Write("z");
  EXPECT_EQ(Cell(1, 4).glyph, 'z');
}

TEST_F(ConsoleTest, LineEndIsCarriageReturnThenLineFeed) {
  ConsoleGotoXY(7, 3);
  ConsoleWriteLineEnd();
  ExpectCursor(1, 4);
}

// Each way of leaving the last row scrolls once: row 2 moves to row 1, a blank row in
// ScreenAttr comes in at the bottom and the cursor stays on row 25.
enum class LeaveBy { LineFeed, LineEnd, Glyph };

struct ScrollCase {
  const char* name;
  int column;
  LeaveBy way;
  int cursorColumn;
};

class ScrollTest : public ConsoleTest, public ::testing::WithParamInterface<ScrollCase> {};

TEST_P(ScrollTest, ScrollsOnceWithTheNewRowInScreenAttr) {
  const ScrollCase& c = GetParam();
  for (int row = 1; row <= 25; ++row) {
    ConsoleGotoXY(1, static_cast<uint8_t>(row));
    Write("r" + std::to_string(row));
  }
  ConsoleGotoXY(static_cast<uint8_t>(c.column), 25);
  ScreenAttr = 0x5A;
  switch (c.way) {
    case LeaveBy::LineFeed:
      ConsoleWriteChar(10);
      break;
    case LeaveBy::LineEnd:
      ConsoleWriteLineEnd();
      break;
    case LeaveBy::Glyph:
      ConsoleWriteChar('!');
      break;
  }
  EXPECT_EQ(RowText(1).substr(0, 3), "r2 ");
  EXPECT_EQ(RowText(24).substr(0, 3), "r25");
  ExpectCursor(c.cursorColumn, 25);
  for (int column = 1; column <= 80; ++column) {
    ASSERT_EQ(Cell(column, 25).glyph, ' ') << column;
    ASSERT_EQ(Cell(column, 25).attr, 0x5A) << column;
  }
}

INSTANTIATE_TEST_SUITE_P(Ways, ScrollTest,
                         ::testing::Values(ScrollCase{"LineFeed", 9, LeaveBy::LineFeed, 9},
                                           ScrollCase{"LineEnd", 9, LeaveBy::LineEnd, 1},
                                           ScrollCase{"WrapAtColumn80", 80, LeaveBy::Glyph, 1}),
                         CaseName<ScrollCase>);

TEST_F(ConsoleTest, WrapAtTheBottomRightKeepsTheLastGlyphOnRow24) {
  ConsoleGotoXY(80, 25);
  Write("!");
  EXPECT_EQ(Cell(80, 24).glyph, '!');
  ExpectCursor(1, 25);
}

struct PlaceCase {
  int column, row;
  bool moves;
};

class PlaceTest : public ConsoleTest, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(PlaceTest, MovesOnlyInsideTheScreen) {
  const PlaceCase& c = GetParam();
  ConsoleGotoXY(5, 6);
  ConsoleGotoXY(static_cast<uint8_t>(c.column), static_cast<uint8_t>(c.row));
  if (c.moves) {
    ExpectCursor(c.column, c.row);
  } else {
    ExpectCursor(5, 6);
  }
}

INSTANTIATE_TEST_SUITE_P(Positions, PlaceTest,
                         ::testing::Values(PlaceCase{1, 1, true}, PlaceCase{80, 25, true},
                                           PlaceCase{0, 3, false}, PlaceCase{81, 3, false},
                                           PlaceCase{3, 0, false}, PlaceCase{3, 26, false},
                                           PlaceCase{255, 255, false}));

TEST_F(ConsoleTest, FortyColumnModeLimitsPlacementAndWraps) {
  ConsoleSelectMode(1);
  EXPECT_EQ(Console.columns, 40);
  ConsoleGotoXY(40, 2);
  ExpectCursor(40, 2);
  ConsoleGotoXY(41, 3);
  ExpectCursor(40, 2);
  Write("ab");
  EXPECT_EQ(Cell(40, 2).glyph, 'a');
  EXPECT_EQ(Cell(1, 3).glyph, 'b');
  ExpectCursor(2, 3);
}

TEST_F(ConsoleTest, ClearScreenFillsWithScreenAttrAndHomesTheCursor) {
  Write("text");
  ConsoleGotoXY(30, 20);
  ScreenAttr = 0x1F;
  ConsoleClearScreen();
  ExpectCursor(1, 1);
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      ASSERT_EQ(Cell(column, row).glyph, ' ');
      ASSERT_EQ(Cell(column, row).attr, 0x1F);
    }
  }
}

TEST_F(ConsoleTest, ClearToEolClearsFromTheCursorAndStays) {
  ConsoleGotoXY(1, 4);
  for (int i = 0; i < 80; ++i) ConsoleWriteChar('x');
  ConsoleGotoXY(1, 5);
  Write("below");
  ConsoleGotoXY(34, 4);
  ScreenAttr = 0x30;
  ConsoleClearToEol();
  ExpectCursor(34, 4);
  EXPECT_EQ(RowText(4), std::string(33, 'x') + std::string(47, ' '));
  EXPECT_EQ(Cell(33, 4).attr, 0x07);
  EXPECT_EQ(Cell(34, 4).attr, 0x30);
  EXPECT_EQ(Cell(80, 4).attr, 0x30);
  EXPECT_EQ(Cell(1, 5).glyph, 'b');
}

struct ModeCase {
  uint8_t mode;
  int columns;
};

class ModeTest : public ConsoleTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(ModeTest, SelectsWidthClearsInTheStartupAttrAndShowsTheCursor) {
  const ModeCase& c = GetParam();
  Write("text");
  ScreenAttr = 0x4E;
  VideoSetCursorShape(0x2607);
  ConsoleGotoXY(12, 12);
  ConsoleSelectMode(c.mode);
  EXPECT_EQ(Console.columns, c.columns);
  EXPECT_EQ(Console.mode, c.mode);
  EXPECT_EQ(ScreenAttr, Console.startupAttr);
  EXPECT_TRUE(Console.cursorVisible);
  ExpectCursor(1, 1);
  EXPECT_EQ(Cell(1, 1).glyph, ' ');
  EXPECT_EQ(Cell(1, 1).attr, Console.startupAttr);
}

INSTANTIATE_TEST_SUITE_P(Modes, ModeTest,
                         ::testing::Values(ModeCase{0, 40}, ModeCase{1, 40}, ModeCase{2, 80},
                                           ModeCase{3, 80}));

TEST_F(ConsoleTest, UnknownModeChangesNothing) {
  Write("keep");
  ConsoleSelectMode(4);
  EXPECT_EQ(Console.columns, 80);
  EXPECT_EQ(Cell(1, 1).glyph, 'k');
  ExpectCursor(5, 1);
}

TEST_F(ConsoleTest, CursorShapeBitFiveOfChHides) {
  struct {
    uint16_t cx;
    bool visible;
  } const shapes[] = {{0x2607, false}, {0x0607, true}, {0x2000, false}, {0x0D0E, true}};
  for (const auto& shape : shapes) {
    VideoSetCursorShape(shape.cx);
    EXPECT_EQ(Console.cursorVisible, shape.visible) << std::hex << shape.cx;
  }
}

TEST_F(ConsoleTest, DelayWaitsThroughTheClockAndZeroReturnsAtOnce) {
  ConsoleDelay(0);
  ConsoleDelay(1500);
  ConsoleDelay(1);
  EXPECT_EQ(Waits, (std::vector<uint16_t>{1500, 1}));
}

TEST_F(ConsoleTest, RawWritesSkipThePendingErrorAndCtrlBreak) {
  RuntimeErrorRaise(101, "writing X");
  CtrlBreakPressed = 1;
  ConsoleWriteCharRaw('q');
  ConsoleWriteLineEndRaw();
  EXPECT_EQ(Cell(1, 1).glyph, 'q');
  ExpectCursor(1, 2);
  EXPECT_TRUE(RuntimeErrorPending());
  RuntimeErrorClear();
  CtrlBreakPressed = 0;
}

TEST_F(ConsoleTest, ChangesAreCountedForThePresenter) {
  uint32_t before = Console.changeCount;
  Write("ab");
  ConsoleGotoXY(3, 3);
  ConsoleClearToEol();
  EXPECT_GE(Console.changeCount, before + 4);
}

TEST(RuntimeErrorTest, KeepsTheFirstErrorUntilCleared) {
  RuntimeErrorClear();
  EXPECT_FALSE(RuntimeErrorPending());
  EXPECT_EQ(RuntimeErrorCode(), 0);
  RuntimeErrorRaise(5, "creating VBBS.QV");
  RuntimeErrorRaise(101, "writing VBBS.QV");
  EXPECT_TRUE(RuntimeErrorPending());
  EXPECT_EQ(RuntimeErrorCode(), 5);
  RuntimeErrorClear();
  EXPECT_FALSE(RuntimeErrorPending());
  EXPECT_EQ(RuntimeErrorCode(), 0);
}

// Decodes one UTF-8 sequence of at most three bytes.
uint32_t DecodeUtf8(const char* bytes, int count) {
  auto b = [&](int i) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])); };
  if (count == 1) return b(0);
  if (count == 2) return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
  return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
}

TEST(Cp437Test, KnownGlyphs) {
  struct {
    unsigned char glyph;
    uint32_t code;
  } const known[] = {{0x00, 0x20}, {0x01, 0x263A}, {0x07, 0x2022}, {0x0A, 0x25D9}, {0x1B, 0x2190},
                     {0x20, 0x20}, {0x41, 0x41},   {0x7E, 0x7E},   {0x7F, 0x2302}, {0x80, 0xC7},
                     {0x9B, 0xA2}, {0xB0, 0x2591}, {0xB3, 0x2502}, {0xC4, 0x2500}, {0xDB, 0x2588},
                     {0xE1, 0xDF}, {0xFA, 0xB7},   {0xFE, 0x25A0}, {0xFF, 0x20}};
  for (const auto& k : known) {
    EXPECT_EQ(Cp437CodePoint(k.glyph), k.code) << std::hex << int(k.glyph);
  }
}

// Every byte, typed in on its own rather than taken from the product table: a wrong glyph
// there would otherwise pass every screen test that compares against it. 0x00 and 0xFF show
// as blanks; the rest of the control range and 0x7F show their graphic glyphs.
TEST(Cp437Test, EveryByteHasItsGlyph) {
  static const uint32_t expected[256] = {
      // 0x00: blank, faces, suits, bullets, gender signs, notes, sun.
      0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  //
      0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  //
      // 0x10: pointers, arrows, pilcrow, section sign, triangles.
      0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  //
      0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  //
      // 0x20 to 0x7E: ASCII; 0x7F: house.
      0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  //
      0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  //
      0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  //
      0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  //
      0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  //
      0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  //
      0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  //
      0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  //
      0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  //
      0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  //
      0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  //
      0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  //
      // 0x80: accented Latin letters, currency.
      0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  //
      0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  //
      0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  //
      0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  //
      0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  //
      0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  //
      // 0xB0: shades, then single and double box drawing, blocks.
      0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  //
      0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  //
      0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  //
      0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  //
      0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  //
      0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  //
      // 0xE0: Greek letters and mathematical signs; 0xFF: blank.
      0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  //
      0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  //
      0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  //
      0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x0020,  //
  };
  for (int glyph = 0; glyph < 256; ++glyph) {
    EXPECT_EQ(Cp437CodePoint(static_cast<unsigned char>(glyph)), expected[glyph])
        << "byte 0x" << std::hex << glyph;
  }
}

// The C library's own code page 437 converter as a second opinion on the upper half, where it
// and the screen agree (it passes the control range through and makes 0xFF a no-break space).
TEST(Cp437Test, UpperHalfAgreesWithTheCLibrary) {
  iconv_t convert = iconv_open("UTF-32LE", "IBM437");
  if (convert == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "no IBM437 converter";
  for (int glyph = 0x80; glyph < 0xFF; ++glyph) {
    char in[1] = {static_cast<char>(glyph)};
    unsigned char out[4] = {};
    char* from = in;
    char* to = reinterpret_cast<char*>(out);
    size_t inLeft = sizeof in;
    size_t outLeft = sizeof out;
    ASSERT_NE(iconv(convert, &from, &inLeft, &to, &outLeft), static_cast<size_t>(-1)) << glyph;
    ASSERT_EQ(outLeft, 0u) << glyph;
    const uint32_t code =
        out[0] | (uint32_t{out[1]} << 8) | (uint32_t{out[2]} << 16) | (uint32_t{out[3]} << 24);
    EXPECT_EQ(Cp437CodePoint(static_cast<unsigned char>(glyph)), code)
        << "byte 0x" << std::hex << glyph;
  }
  iconv_close(convert);
}

TEST(Cp437Test, Utf8IsTheCodePointAndNeverAControlByte) {
  std::vector<uint32_t> seen;
  for (int glyph = 0; glyph < 256; ++glyph) {
    char out[4] = {};
    int count = Cp437ToUtf8(static_cast<unsigned char>(glyph), out);
    ASSERT_GE(count, 1);
    ASSERT_LE(count, 3);
    uint32_t code = DecodeUtf8(out, count);
    EXPECT_EQ(code, Cp437CodePoint(static_cast<unsigned char>(glyph))) << glyph;
    EXPECT_GE(code, 0x20u) << glyph;
    EXPECT_NE(code, 0x7Fu) << glyph;
    if (glyph != 0 && glyph != 0xFF && glyph != 0x20) seen.push_back(code);
  }
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end()) << "two bytes, one glyph";
}

class SnapshotTest : public ConsoleTest {
 protected:
  static std::string Snapshot() {
    char buffer[8192];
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
  EXPECT_EQ(Snapshot(), "\n  ab\n\n\u263A\u2190\u2302 \u2502\u25A0\n");
}

TEST_F(SnapshotTest, FullRowAndBlanksInside) {
  ConsoleGotoXY(1, 25);
  for (int i = 0; i < 79; ++i) ConsoleWriteChar(i % 2 == 0 ? 'x' : 0x00);
  std::string expected(24, '\n');
  for (int i = 0; i < 79; ++i) expected += i % 2 == 0 ? 'x' : ' ';
  expected += '\n';
  EXPECT_EQ(Snapshot(), expected);
}

TEST_F(SnapshotTest, CutsAtTheBufferSize) {
  Write("\x01hello");
  char buffer[4] = {};
  EXPECT_EQ(PresenterSnapshot(buffer, sizeof buffer), 4u);
  EXPECT_EQ(std::string(buffer, 4), "\u263Ah");
}

TEST_F(SnapshotTest, FortyColumnModeShowsFortyColumns) {
  ConsoleSelectMode(1);
  for (int i = 0; i < 41; ++i) ConsoleWriteChar(static_cast<unsigned char>('a' + i % 26));
  std::string first;
  for (int i = 0; i < 40; ++i) first += static_cast<char>('a' + i % 26);
  EXPECT_EQ(Snapshot(), first + "\no\n");
}

}  // namespace
