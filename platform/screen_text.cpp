// The screen model as text, the same on every host.
#include "platform/screen_text.h"

#include "platform/console_model.h"
#include "platform/cp437.h"

// A code page 437 glyph takes at most three bytes of UTF-8, so a full screen of the widest glyphs
// fits.
static_assert(ScreenTextCapacity >= ConsoleRowCount * (ConsoleMaxColumns * 3 + 1));

int ScreenTextLastRow(int columns, int rows) {
  if (columns > Console.Columns) columns = Console.Columns;
  if (rows > ConsoleRowCount) rows = ConsoleRowCount;
  // Goes upward, so the first visible glyph met settles the answer.
  for (int row = rows; row > 0; --row) {
    for (int column = 0; column < columns; ++column) {
      if (!ScreenTextIsBlank(Console.Cells[row - 1][column].Glyph)) return row;
    }
  }
  return 0;
}

int ScreenTextRowEnd(int row) {
  int end = Console.Columns;
  while (end > 0 && ScreenTextIsBlank(Console.Cells[row - 1][end - 1].Glyph)) --end;
  return end;
}

bool ScreenTextFits(int columns, int rows) {
  for (int row = 1; row <= ConsoleRowCount; ++row) {
    const int end = ScreenTextRowEnd(row);
    if (end != 0 && (row > rows || end > columns)) return false;
  }
  return true;
}

ScreenEndPlace ScreenTextEndPlace(int lastShownRow, int hostRows) {
  // A cursor below the text keeps its own row: with text down to row 10, cursor row 12 gives 12
  // and cursor row 3 gives 11.
  const int row = Console.CursorRow > lastShownRow ? Console.CursorRow : lastShownRow + 1;
  if (row <= hostRows) return ScreenEndPlace{row, false};
  // Past the bottom, a scroll is asked for when the text reaches that row, not when just the
  // cursor lies beyond it.
  return ScreenEndPlace{hostRows, lastShownRow >= hostRows};
}

unsigned long ScreenTextBuild(char* out, unsigned long size, const char* lineEnd,
                              unsigned long lineEndLength) {
  const int lastRow = ScreenTextLastRow(ConsoleMaxColumns, ConsoleRowCount);
  unsigned long used = 0;
  auto put = [&](const char* bytes, int count) {
    // The limit is tested per byte, so a cut can fall inside a glyph's UTF-8 sequence.
    for (int i = 0; i < count && used < size; ++i) out[used++] = bytes[i];
  };
  for (int row = 1; row <= lastRow; ++row) {
    const int end = ScreenTextRowEnd(row);
    for (int column = 0; column < end; ++column) {
      char utf8[4];
      put(utf8, Cp437ToUtf8(Console.Cells[row - 1][column].Glyph, utf8));
    }
    put(lineEnd, static_cast<int>(lineEndLength));
  }
  return used;
}
