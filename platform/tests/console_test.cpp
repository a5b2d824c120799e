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

// GoogleTest builds the test's name from this, so each Name must be unique in its suite and hold
// no spaces or punctuation.
template <class Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  return info.param.Name;
}

// Filled by RecordWait, which stands in for the real sleep so that delay tests finish at once and
// can compare the requested times.
std::vector<uint16_t> Waits;
void RecordWait(uint16_t milliseconds) {
  Waits.push_back(milliseconds);
}

// The model, the pending error, the Ctrl-Break flag and the clock hook are all globals, so each
// test has to begin from a known state and hand the clock back afterwards.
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

  // Goes through the ordinary write, so control bytes in the text act as controls. The cast keeps
  // code page 437 bytes above 0x7F from turning negative where char is signed.
  static void Write(const std::string& text) {
    for (char ch : text) ConsoleWriteChar(static_cast<unsigned char>(ch));
  }
  // Takes column before row, both 1-based like ConsoleGotoXY, while the array is indexed row first
  // from 0: Cell(10, 4) is Cells[3][9].
  static const ConsoleCell& Cell(int column, int row) { return Console.Cells[row - 1][column - 1]; }
  static std::string RowText(int row) { return rztest::RowText(Console, row, 1, Console.Columns); }
  static void ExpectCursor(int column, int row) {
    EXPECT_EQ(ConsoleWhereX(), column);
    EXPECT_EQ(ConsoleWhereY(), row);
  }
};

TEST_F(ConsoleTest, StartsBlankIn07WithTheCursorHome) {
  // Dirties both the attribute and the cells first, so that the checks prove the reset and not
  // merely the state SetUp left.
  ScreenAttr = 0x4E;
  Write("dirty");
  ConsoleReset();
  EXPECT_EQ(ScreenAttr, 0x07);
  EXPECT_EQ(Console.Columns, 80);
  EXPECT_TRUE(Console.CursorVisible);
  ExpectCursor(1, 1);
  for (int row = 1; row <= ConsoleRowCount; ++row) {
    for (int column = 1; column <= ConsoleMaxColumns; ++column) {
      ASSERT_EQ(Cell(column, row).Glyph, ' ');
      ASSERT_EQ(Cell(column, row).Attr, 0x07);
    }
  }
}

TEST_F(ConsoleTest, WritesGlyphInScreenAttrAndAdvances) {
  ConsoleGotoXY(10, 4);
  ScreenAttr = 0x1E;
  Write("Ab");
  EXPECT_EQ(Cell(10, 4).Glyph, 'A');
  EXPECT_EQ(Cell(11, 4).Glyph, 'b');
  EXPECT_EQ(Cell(11, 4).Attr, 0x1E);
  // The cell after the text still has the reset attribute: setting ScreenAttr recolours nothing
  // until something is written.
  EXPECT_EQ(Cell(12, 4).Attr, 0x07);
  ExpectCursor(12, 4);
}

struct ControlCase {
  const char* Name;
  unsigned char Byte;
  int StartColumn, StartRow;
  int Column, Row;  // the cursor afterwards
  bool Drawn;
};

class ControlByteTest : public ConsoleTest, public ::testing::WithParamInterface<ControlCase> {};

TEST_P(ControlByteTest, MovesOrDraws) {
  const ControlCase& c = GetParam();
  ConsoleGotoXY(static_cast<uint8_t>(c.StartColumn), static_cast<uint8_t>(c.StartRow));
  ScreenAttr = 0x2F;
  ConsoleWriteChar(c.Byte);
  ExpectCursor(c.Column, c.Row);
  // Looks at the cell the cursor started on, since a drawn byte lands there and the cursor has
  // moved on by now.
  const ConsoleCell& cell = Cell(c.StartColumn, c.StartRow);
  if (c.Drawn) {
    EXPECT_EQ(cell.Glyph, c.Byte);
    EXPECT_EQ(cell.Attr, 0x2F);
  } else {
    EXPECT_EQ(cell.Glyph, ' ');
    EXPECT_EQ(cell.Attr, 0x07);
  }
}

// Bell, backspace, line feed and carriage return act and leave the cell alone; the other bytes
// here, tab and escape among them, draw their glyph and advance from column 5 to 6. Backspace in
// column 1 stays there and does not climb to the row above.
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

// After "ab" the cursor is in column 3; the backspace puts it on column 2, where the b must
// survive, and the two bells do not move it.
TEST_F(ConsoleTest, BellIsCountedAndBackspaceErasesNothing) {
  Write("ab\b\a\a");
  EXPECT_EQ(Console.BellCount, 2u);
  EXPECT_EQ(Cell(2, 1).Glyph, 'b');
  ExpectCursor(2, 1);
}

// The wrap comes with the glyph in column 80 itself and is not put off until the next one: after
// "xy" from column 79 the cursor is already at column 1 of row 4.
TEST_F(ConsoleTest, WrapsRightAfterTheLastColumn) {
  ConsoleGotoXY(79, 3);
  Write("xy");
  EXPECT_EQ(Cell(80, 3).Glyph, 'y');
  ExpectCursor(1, 4);
  Write("z");
  EXPECT_EQ(Cell(1, 4).Glyph, 'z');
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
  const char* Name;
  int Column;
  LeaveBy Way;
  int CursorColumn;
};

class ScrollTest : public ConsoleTest, public ::testing::WithParamInterface<ScrollCase> {};

TEST_P(ScrollTest, ScrollsOnceWithTheNewRowInScreenAttr) {
  const ScrollCase& c = GetParam();
  // Labels each row with its own number so that a shift can be read off. The labels are short, so
  // even the one on row 25 does not wrap and scroll early.
  for (int row = 1; row <= 25; ++row) {
    ConsoleGotoXY(1, static_cast<uint8_t>(row));
    Write("r" + std::to_string(row));
  }
  ConsoleGotoXY(static_cast<uint8_t>(c.Column), 25);
  ScreenAttr = 0x5A;
  switch (c.Way) {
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
  // The blank after r2 matters: without it, r20 to r25 would match too. A second scroll would show
  // r3 here.
  EXPECT_EQ(RowText(1).substr(0, 3), "r2 ");
  EXPECT_EQ(RowText(24).substr(0, 3), "r25");
  ExpectCursor(c.CursorColumn, 25);
  // Holds for the glyph case as well, because the exclamation mark in column 80 was drawn before
  // the scroll and went up to row 24 with the old bottom row.
  for (int column = 1; column <= 80; ++column) {
    ASSERT_EQ(Cell(column, 25).Glyph, ' ') << column;
    ASSERT_EQ(Cell(column, 25).Attr, 0x5A) << column;
  }
}

// A line feed keeps column 9, a line end returns to column 1, and a glyph in column 80 wraps to
// column 1.
INSTANTIATE_TEST_SUITE_P(Ways, ScrollTest,
                         ::testing::Values(ScrollCase{"LineFeed", 9, LeaveBy::LineFeed, 9},
                                           ScrollCase{"LineEnd", 9, LeaveBy::LineEnd, 1},
                                           ScrollCase{"WrapAtColumn80", 80, LeaveBy::Glyph, 1}),
                         CaseName<ScrollCase>);

// The glyph is drawn at row 25 first and then carried up by the scroll its own wrap causes, so it
// is found one row higher.
TEST_F(ConsoleTest, WrapAtTheBottomRightKeepsTheLastGlyphOnRow24) {
  ConsoleGotoXY(80, 25);
  Write("!");
  EXPECT_EQ(Cell(80, 24).Glyph, '!');
  ExpectCursor(1, 25);
}

struct PlaceCase {
  int Column, Row;
  bool Moves;
};

class PlaceTest : public ConsoleTest, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(PlaceTest, MovesOnlyInsideTheScreen) {
  const PlaceCase& c = GetParam();
  // A starting place that none of the cases asks for, so that a refused move is told apart from
  // one that was carried out or clamped to an edge.
  ConsoleGotoXY(5, 6);
  ConsoleGotoXY(static_cast<uint8_t>(c.Column), static_cast<uint8_t>(c.Row));
  if (c.Moves) {
    ExpectCursor(c.Column, c.Row);
  } else {
    ExpectCursor(5, 6);
  }
}

// Both corners are accepted, and one step outside each edge is refused. A position with one good
// coordinate is refused whole: 81, 3 does not even change the row.
INSTANTIATE_TEST_SUITE_P(Positions, PlaceTest,
                         ::testing::Values(PlaceCase{1, 1, true}, PlaceCase{80, 25, true},
                                           PlaceCase{0, 3, false}, PlaceCase{81, 3, false},
                                           PlaceCase{3, 0, false}, PlaceCase{3, 26, false},
                                           PlaceCase{255, 255, false}));

TEST_F(ConsoleTest, FortyColumnModeLimitsPlacementAndWraps) {
  ConsoleSelectMode(1);
  EXPECT_EQ(Console.Columns, 40);
  ConsoleGotoXY(40, 2);
  ExpectCursor(40, 2);
  // Column 41 would be fine at 80 columns; here it is refused and the cursor stays at 40, 2, so
  // the a lands in the last column and the b wraps to row 3.
  ConsoleGotoXY(41, 3);
  ExpectCursor(40, 2);
  Write("ab");
  EXPECT_EQ(Cell(40, 2).Glyph, 'a');
  EXPECT_EQ(Cell(1, 3).Glyph, 'b');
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
      ASSERT_EQ(Cell(column, row).Glyph, ' ');
      ASSERT_EQ(Cell(column, row).Attr, 0x1F);
    }
  }
}

TEST_F(ConsoleTest, ClearToEolClearsFromTheCursorAndStays) {
  ConsoleGotoXY(1, 4);
  // Filling all 80 columns wraps the cursor to row 5, hence the explicit placement before the next
  // text.
  for (int i = 0; i < 80; ++i) ConsoleWriteChar('x');
  ConsoleGotoXY(1, 5);
  Write("below");
  ConsoleGotoXY(34, 4);
  ScreenAttr = 0x30;
  ConsoleClearToEol();
  ExpectCursor(34, 4);
  // The cell under the cursor is cleared too: columns 1 to 33 keep their x, and columns 34 to 80
  // make the 47 blanks.
  EXPECT_EQ(RowText(4), std::string(33, 'x') + std::string(47, ' '));
  EXPECT_EQ(Cell(33, 4).Attr, 0x07);
  EXPECT_EQ(Cell(34, 4).Attr, 0x30);
  EXPECT_EQ(Cell(80, 4).Attr, 0x30);
  // The clearing ends with its own row and does not run on into the next.
  EXPECT_EQ(Cell(1, 5).Glyph, 'b');
}

struct ModeCase {
  uint8_t Mode;
  int Columns;
};

class ModeTest : public ConsoleTest, public ::testing::WithParamInterface<ModeCase> {};

// Text, colour, cursor shape and position are all changed beforehand, so each check would fail if
// the mode change left that part alone.
TEST_P(ModeTest, SelectsWidthClearsInTheStartupAttrAndShowsTheCursor) {
  const ModeCase& c = GetParam();
  Write("text");
  ScreenAttr = 0x4E;
  // The high byte 0x26 has bit 5 set, which hides the cursor; selecting the mode must show it
  // again.
  VideoSetCursorShape(0x2607);
  ConsoleGotoXY(12, 12);
  ConsoleSelectMode(c.Mode);
  EXPECT_EQ(Console.Columns, c.Columns);
  EXPECT_EQ(Console.Mode, c.Mode);
  EXPECT_EQ(ScreenAttr, Console.StartupAttr);
  EXPECT_TRUE(Console.CursorVisible);
  ExpectCursor(1, 1);
  EXPECT_EQ(Cell(1, 1).Glyph, ' ');
  EXPECT_EQ(Cell(1, 1).Attr, Console.StartupAttr);
}

INSTANTIATE_TEST_SUITE_P(Modes, ModeTest,
                         ::testing::Values(ModeCase{0, 40}, ModeCase{1, 40}, ModeCase{2, 80},
                                           ModeCase{3, 80}));

// The cursor at 5, 1 just after "keep" shows that a refused mode neither clears nor homes.
TEST_F(ConsoleTest, UnknownModeChangesNothing) {
  Write("keep");
  ConsoleSelectMode(4);
  EXPECT_EQ(Console.Columns, 80);
  EXPECT_EQ(Cell(1, 1).Glyph, 'k');
  ExpectCursor(5, 1);
}

// The high byte of Cx is CH, and its bit 0x20 decides: 0x26 and 0x20 hide the cursor, 0x06 and
// 0x0D show it.
TEST_F(ConsoleTest, CursorShapeBitFiveOfChHides) {
  struct {
    uint16_t Cx;
    bool Visible;
  } const shapes[] = {{0x2607, false}, {0x0607, true}, {0x2000, false}, {0x0D0E, true}};
  for (const auto& shape : shapes) {
    VideoSetCursorShape(shape.Cx);
    EXPECT_EQ(Console.CursorVisible, shape.Visible) << std::hex << shape.Cx;
  }
}

// The presenter redraws the cursor only when told: a shape that flips visibility counts as one
// change, one that keeps it counts none.
TEST_F(ConsoleTest, CursorShapeCountsAChangeOnlyWhenVisibilityFlips) {
  // The order of the shapes matters, as each starts from the visibility the last one left: visible
  // stays visible (0), hides (1), stays hidden (0), shows again (1).
  const struct {
    uint16_t Cx;
    uint32_t Changes;
  } shapes[] = {{0x0607, 0}, {0x2607, 1}, {0x2000, 0}, {0x0D0E, 1}};
  for (const auto& shape : shapes) {
    const uint32_t before = Console.ChangeCount;
    VideoSetCursorShape(shape.Cx);
    EXPECT_EQ(Console.ChangeCount - before, shape.Changes) << std::hex << shape.Cx;
  }
}

TEST_F(ConsoleTest, DelayWaitsThroughTheClockAndZeroReturnsAtOnce) {
  ConsoleDelay(0);
  ConsoleDelay(1500);
  ConsoleDelay(1);
  // The zero delay never reaches the clock, so two waits are recorded out of three calls.
  EXPECT_EQ(Waits, (std::vector<uint16_t>{1500, 1}));
}

// The process end has to write its report while an error is pending, which needs writes that
// neither hold back nor end the run. The error must also still be pending afterwards.
TEST_F(ConsoleTest, RawWritesSkipThePendingErrorAndCtrlBreak) {
  RuntimeErrorRaise(101, "writing X");
  CtrlBreakPressed = 1;
  ConsoleWriteCharRaw('q');
  ConsoleWriteLineEndRaw();
  EXPECT_EQ(Cell(1, 1).Glyph, 'q');
  ExpectCursor(1, 2);
  EXPECT_TRUE(RuntimeErrorPending());
  RuntimeErrorClear();
  CtrlBreakPressed = 0;
}

TEST_F(ConsoleTest, ChangesAreCountedForThePresenter) {
  uint32_t before = Console.ChangeCount;
  Write("ab");
  ConsoleGotoXY(3, 3);
  ConsoleClearToEol();
  // Two glyphs, one move and one clear give at least four changes. The bound is a minimum, so an
  // operation may count more than one.
  EXPECT_GE(Console.ChangeCount, before + 4);
}

}  // namespace

// A view that takes each change of cells as it comes (DOS video memory) shows the model after
// every operation: no change of a cell goes past the cells hook.
namespace {

ConsoleCell Mirror[ConsoleRowCount][ConsoleMaxColumns];

// Treats the cells as one flat run, so a single call may span several rows. The stride is
// ConsoleMaxColumns even in a 40-column mode, because the array keeps its full width.
void CopyIntoMirror(int rowIndex, int columnIndex, int count) {
  ConsoleCell* const cells = &Console.Cells[0][0];
  ConsoleCell* const mirror = &Mirror[0][0];
  const int first = rowIndex * ConsoleMaxColumns + columnIndex;
  // A failed ASSERT returns from this function, so a range past the end of the screen is reported
  // and never copied.
  ASSERT_LE(first + count, ConsoleRowCount * ConsoleMaxColumns);
  for (int at = first; at < first + count; ++at) mirror[at] = cells[at];
}

// Compares the full array width, so in 40-column mode a change to the columns out of view must
// have gone through the hook too.
bool MirrorIsTheModel() {
  for (int row = 0; row < ConsoleRowCount; ++row) {
    for (int column = 0; column < ConsoleMaxColumns; ++column) {
      const ConsoleCell& shown = Mirror[row][column];
      const ConsoleCell& cell = Console.Cells[row][column];
      if (shown.Glyph != cell.Glyph || shown.Attr != cell.Attr) return false;
    }
  }
  return true;
}

// Change is a plain function pointer, so the lambdas in the table can capture nothing and work on
// the global model.
struct CellsCase {
  const char* Name;
  void (*Change)();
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
      // The attribute is the row number, 1 to 25, so a scroll alters every row; the letters differ
      // between neighbouring columns and repeat after 26. These direct writes bypass the hook, so
      // the mirror is filled by hand.
      for (int column = 0; column < ConsoleMaxColumns; ++column) {
        Console.Cells[row][column] = ConsoleCell{static_cast<unsigned char>('A' + column % 26),
                                                 static_cast<uint8_t>(row + 1)};
        Mirror[row][column] = Console.Cells[row][column];
      }
    }
    // 0x1E is 30, outside the row attributes 1 to 25, so a cell cleared or written in it differs
    // from what was there and a missed hook call shows up.
    ScreenAttr = 0x1E;
    View = ViewHooks{};
    View.Cells = CopyIntoMirror;
  }
  // Takes the hook out again, since View is global and later tests would otherwise go on copying
  // into the mirror.
  void TearDown() override { View = ViewHooks{}; }
};

TEST_P(ConsoleCellsHookTest, EveryChangedCellGoesThroughTheHook) {
  GetParam().Change();
  EXPECT_TRUE(MirrorIsTheModel());
}

INSTANTIATE_TEST_SUITE_P(Changes, ConsoleCellsHookTest, ::testing::ValuesIn(CellsCases),
                         CaseName<CellsCase>);

}  // namespace
