// The console model as every other module sees it, driven in-process (no presenter started).
#include "platform/console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/ctrl_break.h"
#include "platform/runtime_error.h"
#include "platform/video_bios.h"
#include "platform/view_hook.h"
#include "tests/support/model_rows.h"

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
  static std::string RowText(int row) { return rztest::RowText(Console, row, 1, Console.columns); }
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

// The presenter redraws the cursor only when told: a shape that flips visibility counts as one
// change, one that keeps it counts none.
TEST_F(ConsoleTest, CursorShapeCountsAChangeOnlyWhenVisibilityFlips) {
  const struct {
    uint16_t cx;
    uint32_t changes;
  } shapes[] = {{0x0607, 0}, {0x2607, 1}, {0x2000, 0}, {0x0D0E, 1}};
  for (const auto& shape : shapes) {
    const uint32_t before = Console.changeCount;
    VideoSetCursorShape(shape.cx);
    EXPECT_EQ(Console.changeCount - before, shape.changes) << std::hex << shape.cx;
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

}  // namespace

// A view that takes each change of cells as it comes (DOS video memory) shows the model after
// every operation: no change of a cell goes past the cells hook.
namespace {

ConsoleCell Mirror[ConsoleRowCount][ConsoleMaxColumns];

void CopyIntoMirror(int rowIndex, int columnIndex, int count) {
  ConsoleCell* const cells = &Console.cells[0][0];
  ConsoleCell* const mirror = &Mirror[0][0];
  const int first = rowIndex * ConsoleMaxColumns + columnIndex;
  ASSERT_LE(first + count, ConsoleRowCount * ConsoleMaxColumns);
  for (int at = first; at < first + count; ++at) mirror[at] = cells[at];
}

bool MirrorIsTheModel() {
  for (int row = 0; row < ConsoleRowCount; ++row) {
    for (int column = 0; column < ConsoleMaxColumns; ++column) {
      const ConsoleCell& shown = Mirror[row][column];
      const ConsoleCell& cell = Console.cells[row][column];
      if (shown.glyph != cell.glyph || shown.attr != cell.attr) return false;
    }
  }
  return true;
}

struct CellsCase {
  const char* name;
  void (*change)();
};

const CellsCase CellsCases[] = {
    {"Glyph", [] { ConsoleWriteCharRaw('x'); }},
    {"GlyphInTheLastColumn",
     [] {
       ConsoleGotoXYRaw(80, 3);
       ConsoleWriteCharRaw('x');
     }},
    {"ScrollFromTheBottomRow",
     [] {
       ConsoleGotoXYRaw(80, 25);
       ConsoleWriteCharRaw('x');
     }},
    {"LineEndOnTheBottomRow",
     [] {
       ConsoleGotoXYRaw(5, 25);
       ConsoleWriteLineEndRaw();
     }},
    {"ClearScreen", [] { ConsoleClearScreenRaw(); }},
    {"ClearToEol",
     [] {
       ConsoleGotoXYRaw(40, 7);
       ConsoleClearToEolRaw();
     }},
    {"ClearToEolIn40Columns",
     [] {
       ConsoleSelectModeRaw(1);
       ConsoleGotoXYRaw(20, 7);
       ConsoleClearToEolRaw();
     }},
    {"SelectMode", [] { ConsoleSelectModeRaw(1); }},
};

class ConsoleCellsHookTest : public ::testing::TestWithParam<CellsCase> {
 protected:
  void SetUp() override {
    ConsoleReset();
    // A screen of distinct cells, mirrored as it stands; then the hook follows the changes.
    for (int row = 0; row < ConsoleRowCount; ++row) {
      for (int column = 0; column < ConsoleMaxColumns; ++column) {
        Console.cells[row][column] = ConsoleCell{static_cast<unsigned char>('A' + column % 26),
                                                 static_cast<uint8_t>(row + 1)};
        Mirror[row][column] = Console.cells[row][column];
      }
    }
    ScreenAttr = 0x1E;
    View = ViewHooks{};
    View.cells = CopyIntoMirror;
  }
  void TearDown() override { View = ViewHooks{}; }
};

TEST_P(ConsoleCellsHookTest, EveryChangedCellGoesThroughTheHook) {
  GetParam().change();
  EXPECT_TRUE(MirrorIsTheModel());
}

INSTANTIATE_TEST_SUITE_P(Changes, ConsoleCellsHookTest, ::testing::ValuesIn(CellsCases),
                         CaseName<CellsCase>);

}  // namespace
