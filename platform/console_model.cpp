// The text screen model. Every change bumps ChangeCount and goes to the view hook, where the
// presenter decides cheaply whether a frame is due.
#include "platform/console_model.h"

#include <cstring>

#include "platform/control_bytes.h"
#include "platform/view_hook.h"

// Keeps the text screen in two globals, the model and the current attribute, which the operations
// below change in place. Those that touch cells store them first, then pass the changed range to
// ViewNoteCells, and finish with ConsoleNoteChange, so the view hears of a change once it is
// complete. ConsoleReset has to run before the first write: the zeroed cursor would index in front
// of the grid.
ConsoleModel Console;
uint8_t ScreenAttr = ConsoleDefaultAttr;

namespace {

// Fills to column 80 even in a 40-column mode, and leaves telling the view to the caller.
void FillRow(int rowIndex, int fromColumnIndex) {
  const ConsoleCell blank{' ', ScreenAttr};
  for (int column = fromColumnIndex; column < ConsoleMaxColumns; ++column) {
    Console.Cells[rowIndex][column] = blank;
  }
}

constexpr int ScreenCellCount = ConsoleRowCount * ConsoleMaxColumns;

// The 24 rows moved overlap their destination, hence memmove. The new bottom row takes the current
// ScreenAttr.
void ScrollUp() {
  // One block move: every line end on the bottom row pays for it.
  memmove(&Console.Cells[0], &Console.Cells[1], sizeof(Console.Cells[0]) * (ConsoleRowCount - 1));
  FillRow(ConsoleRowCount - 1, 0);
  ViewNoteCells(0, 0, ScreenCellCount);
}

// The column stays as it is; on row 25 the text moves up instead of the cursor moving down.
void LineFeedRaw() {
  if (Console.CursorRow >= ConsoleRowCount) {
    ScrollUp();
    Console.CursorRow = ConsoleRowCount;
  } else {
    ++Console.CursorRow;
  }
}

void ClearAll() {
  for (int row = 0; row < ConsoleRowCount; ++row) FillRow(row, 0);
  ViewNoteCells(0, 0, ScreenCellCount);
  Console.CursorColumn = 1;
  Console.CursorRow = 1;
}

}  // namespace

void ConsoleNoteChange() {
  ++Console.ChangeCount;
  ViewNoteChange();
}

// Also zeroes the bell and change counts, and does not notify the view.
void ConsoleReset() {
  Console = ConsoleModel{};
  for (auto& row : Console.Cells) {
    for (ConsoleCell& cell : row) cell = ConsoleBlankCell;
  }
  Console.Columns = 80;
  Console.Mode = 3;
  Console.CursorColumn = 1;
  Console.CursorRow = 1;
  Console.CursorVisible = true;
  Console.StartupAttr = ConsoleDefaultAttr;
  ScreenAttr = ConsoleDefaultAttr;
}

void ConsoleWriteCharRaw(unsigned char ch) {
  switch (ch) {
    case Bell:
      ++Console.BellCount;
      break;
    case Backspace:
      // Moves the cursor without erasing, and stops at column 1.
      if (Console.CursorColumn > 1) --Console.CursorColumn;
      break;
    case LineFeed:
      LineFeedRaw();
      break;
    case CarriageReturn:
      Console.CursorColumn = 1;
      break;
    default: {
      ConsoleCell& cell = Console.Cells[Console.CursorRow - 1][Console.CursorColumn - 1];
      cell.Glyph = ch;
      cell.Attr = ScreenAttr;
      // Noted before the cursor moves, since the position comes from it.
      ViewNoteCells(Console.CursorRow - 1, Console.CursorColumn - 1, 1);
      // The wrap is immediate: a character written at (80,25) scrolls the screen at once.
      if (Console.CursorColumn >= Console.Columns) {
        Console.CursorColumn = 1;
        LineFeedRaw();
      } else {
        ++Console.CursorColumn;
      }
      break;
    }
  }
  ConsoleNoteChange();
}

void ConsoleWriteLineEndRaw() {
  Console.CursorColumn = 1;
  LineFeedRaw();
  ConsoleNoteChange();
}

void ConsoleGotoXYRaw(uint8_t column, uint8_t row) {
  if (column == 0 || column > Console.Columns || row == 0 || row > ConsoleRowCount) return;
  Console.CursorColumn = column;
  Console.CursorRow = row;
  ConsoleNoteChange();
}

void ConsoleClearScreenRaw() {
  ClearAll();
  ConsoleNoteChange();
}

void ConsoleClearToEolRaw() {
  const ConsoleCell blank{' ', ScreenAttr};
  for (int column = Console.CursorColumn - 1; column < Console.Columns; ++column) {
    Console.Cells[Console.CursorRow - 1][column] = blank;
  }
  // From column 78 of 80 this is 80 - 78 + 1 = 3 cells.
  ViewNoteCells(Console.CursorRow - 1, Console.CursorColumn - 1,
                Console.Columns - Console.CursorColumn + 1);
  ConsoleNoteChange();
}

void ConsoleSelectModeRaw(uint8_t mode) {
  if (mode > 3) return;
  Console.Mode = mode;
  Console.Columns = mode <= 1 ? 40 : 80;
  Console.CursorVisible = true;
  // Set before ClearAll, which fills with it.
  ScreenAttr = Console.StartupAttr;
  ClearAll();
  ConsoleNoteChange();
}

uint8_t ConsoleWhereX() {
  return Console.CursorColumn;
}
uint8_t ConsoleWhereY() {
  return Console.CursorRow;
}
