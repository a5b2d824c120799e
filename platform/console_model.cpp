// The text screen model. Every change bumps changeCount and goes to the view hook, where the
// presenter decides cheaply whether a frame is due.
#include "platform/console_model.h"

#include <cstring>

#include "platform/control_bytes.h"
#include "platform/view_hook.h"

ConsoleModel Console;
uint8_t ScreenAttr = ConsoleDefaultAttr;

namespace {

void FillRow(int rowIndex, int fromColumnIndex) {
  const ConsoleCell blank{' ', ScreenAttr};
  for (int column = fromColumnIndex; column < ConsoleMaxColumns; ++column) {
    Console.cells[rowIndex][column] = blank;
  }
}

constexpr int ScreenCellCount = ConsoleRowCount * ConsoleMaxColumns;

void ScrollUp() {
  // One block move: every line end on the bottom row pays for it.
  memmove(&Console.cells[0], &Console.cells[1], sizeof(Console.cells[0]) * (ConsoleRowCount - 1));
  FillRow(ConsoleRowCount - 1, 0);
  ViewNoteCells(0, 0, ScreenCellCount);
}

void LineFeedRaw() {
  if (Console.cursorRow >= ConsoleRowCount) {
    ScrollUp();
    Console.cursorRow = ConsoleRowCount;
  } else {
    ++Console.cursorRow;
  }
}

void ClearAll() {
  for (int row = 0; row < ConsoleRowCount; ++row) FillRow(row, 0);
  ViewNoteCells(0, 0, ScreenCellCount);
  Console.cursorColumn = 1;
  Console.cursorRow = 1;
}

}  // namespace

void ConsoleNoteChange() {
  ++Console.changeCount;
  ViewNoteChange();
}

void ConsoleReset() {
  Console = ConsoleModel{};
  for (auto& row : Console.cells) {
    for (ConsoleCell& cell : row) cell = ConsoleBlankCell;
  }
  Console.columns = 80;
  Console.mode = 3;
  Console.cursorColumn = 1;
  Console.cursorRow = 1;
  Console.cursorVisible = true;
  Console.startupAttr = ConsoleDefaultAttr;
  ScreenAttr = ConsoleDefaultAttr;
}

void ConsoleWriteCharRaw(unsigned char ch) {
  switch (ch) {
    case Bell:
      ++Console.bellCount;
      break;
    case Backspace:
      if (Console.cursorColumn > 1) --Console.cursorColumn;
      break;
    case LineFeed:
      LineFeedRaw();
      break;
    case CarriageReturn:
      Console.cursorColumn = 1;
      break;
    default: {
      ConsoleCell& cell = Console.cells[Console.cursorRow - 1][Console.cursorColumn - 1];
      cell.glyph = ch;
      cell.attr = ScreenAttr;
      ViewNoteCells(Console.cursorRow - 1, Console.cursorColumn - 1, 1);
      if (Console.cursorColumn >= Console.columns) {
        Console.cursorColumn = 1;
        LineFeedRaw();
      } else {
        ++Console.cursorColumn;
      }
      break;
    }
  }
  ConsoleNoteChange();
}

void ConsoleWriteLineEndRaw() {
  Console.cursorColumn = 1;
  LineFeedRaw();
  ConsoleNoteChange();
}

void ConsoleGotoXYRaw(uint8_t column, uint8_t row) {
  if (column == 0 || column > Console.columns || row == 0 || row > ConsoleRowCount) return;
  Console.cursorColumn = column;
  Console.cursorRow = row;
  ConsoleNoteChange();
}

void ConsoleClearScreenRaw() {
  ClearAll();
  ConsoleNoteChange();
}

void ConsoleClearToEolRaw() {
  const ConsoleCell blank{' ', ScreenAttr};
  for (int column = Console.cursorColumn - 1; column < Console.columns; ++column) {
    Console.cells[Console.cursorRow - 1][column] = blank;
  }
  ViewNoteCells(Console.cursorRow - 1, Console.cursorColumn - 1,
                Console.columns - Console.cursorColumn + 1);
  ConsoleNoteChange();
}

void ConsoleSelectModeRaw(uint8_t mode) {
  if (mode > 3) return;
  Console.mode = mode;
  Console.columns = mode <= 1 ? 40 : 80;
  Console.cursorVisible = true;
  ScreenAttr = Console.startupAttr;
  ClearAll();
  ConsoleNoteChange();
}

uint8_t ConsoleWhereX() {
  return Console.cursorColumn;
}
uint8_t ConsoleWhereY() {
  return Console.cursorRow;
}
