// The screen model as text, the same on every host.
#include "platform/screen_text.h"

#include "platform/console.h"
#include "platform/cp437.h"

static_assert(ScreenTextCapacity >= ConsoleRowCount * (ConsoleMaxColumns * 3 + 1));

namespace {

// 0x00 and 0xFF are drawn blank.
bool IsBlank(unsigned char glyph) {
  return glyph == ' ' || glyph == 0x00 || glyph == 0xFF;
}

}  // namespace

unsigned long ScreenTextBuild(char* out, unsigned long size) {
  int lastRow = -1;
  for (int row = 0; row < ConsoleRowCount; ++row) {
    for (int column = 0; column < Console.columns; ++column) {
      if (!IsBlank(Console.cells[row][column].glyph)) {
        lastRow = row;
        break;
      }
    }
  }
  unsigned long used = 0;
  auto put = [&](const char* bytes, int count) {
    for (int i = 0; i < count && used < size; ++i) out[used++] = bytes[i];
  };
  for (int row = 0; row <= lastRow; ++row) {
    int end = Console.columns;
    while (end > 0 && IsBlank(Console.cells[row][end - 1].glyph)) --end;
    for (int column = 0; column < end; ++column) {
      char utf8[4];
      put(utf8, Cp437ToUtf8(Console.cells[row][column].glyph, utf8));
    }
    put("\n", 1);
  }
  return used;
}
