// Mirrors the console model onto a Windows console. The model's cells go out through the
// console's cell API: a cell's attribute is the PC text attribute as it is (the console's
// attribute bits are the PC's), the glyph is the code-page-437 character as Unicode. A shadow
// copy of what the console shows keeps each frame to the rectangle that changed. When standard
// output is no console, nothing is shown until the end, then the final screen as UTF-8 text.
#include "platform/presenter.h"

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/screen_text.h"
#include "platform/view_hook.h"
#include "platform/windows/console_restore.h"

namespace {

constexpr int64_t FramesPerSecond = 60;
constexpr int ChangesPerClockCheck = 256;
constexpr uint32_t MaxBellsPerFrame = 3;
// Outside the model's columns (40-column mode) the console shows plain blanks.
constexpr ConsoleCell OutsideCell{' ', ConsoleDefaultAttr};

struct PresenterState {
  bool started = false;
  bool console = false;  // standard output is a console: draw cells
  bool colour = true;
  bool finished = false;
  bool shadowValid = false;  // false: the next frame draws every cell
  ConsoleCell shadow[ConsoleRowCount][ConsoleMaxColumns];
  CHAR_INFO cells[ConsoleRowCount * ConsoleMaxColumns];
  HANDLE output = INVALID_HANDLE_VALUE;
  HANDLE input = INVALID_HANDLE_VALUE;
  // The console as it was at the start, put back at the end.
  bool inputModeSaved = false;
  DWORD savedInputMode = 0;
  bool cursorInfoSaved = false;
  CONSOLE_CURSOR_INFO savedCursorInfo{};
  WORD savedAttributes = ConsoleDefaultAttr;
  // The model's (1,1) on the console's screen buffer, and how much of the model fits.
  SHORT originX = 0;
  SHORT originY = 0;
  int shownColumns = ConsoleMaxColumns;
  int shownRows = ConsoleRowCount;
  int windowRows = ConsoleRowCount;  // the window's own height, which may exceed the model's
  bool hostCursorVisible = true;
  bool hostCursorStateKnown = false;
  uint32_t bellsRung = 0;
  int untilClockCheck = 1;
  bool changesWaiting = false;
  int64_t ticksPerFrame = 1;
  int64_t lastFrameTicks = 0;
  char snapshot[ScreenTextCapacity] = {};
};

PresenterState Presenter;

int64_t Ticks() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return now.QuadPart;
}

void WriteAll(HANDLE handle, const char* data, unsigned long length) {
  while (length > 0) {
    DWORD written = 0;
    if (WriteFile(handle, data, length, &written, nullptr) == 0 || written == 0) return;
    data += written;
    length -= written;
  }
}

ConsoleCell ModelCell(int rowIndex, int columnIndex) {
  if (columnIndex >= Console.columns) return OutsideCell;
  ConsoleCell cell = Console.cells[rowIndex][columnIndex];
  if (!Presenter.colour) cell.attr = ConsoleDefaultAttr;
  return cell;
}

// The part of the screen buffer the model is drawn on: the window's top left, as much of
// 80 x 25 as the window shows.
void ReadHostSize() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(Presenter.output, &info) == 0) return;
  const SMALL_RECT& window = info.srWindow;
  int width = window.Right - window.Left + 1;
  int height = window.Bottom - window.Top + 1;
  Presenter.windowRows = height;
  width = width < ConsoleMaxColumns ? width : ConsoleMaxColumns;
  height = height < ConsoleRowCount ? height : ConsoleRowCount;
  if (width != Presenter.shownColumns || height != Presenter.shownRows ||
      window.Left != Presenter.originX || window.Top != Presenter.originY) {
    Presenter.shadowValid = false;
  }
  Presenter.originX = window.Left;
  Presenter.originY = window.Top;
  Presenter.shownColumns = width > 0 ? width : 0;
  Presenter.shownRows = height > 0 ? height : 0;
}

void SetHostCursorVisible(bool visible) {
  if (Presenter.hostCursorStateKnown && Presenter.hostCursorVisible == visible) return;
  CONSOLE_CURSOR_INFO info = Presenter.savedCursorInfo;
  if (info.dwSize == 0) info.dwSize = 25;
  info.bVisible = visible ? TRUE : FALSE;
  SetConsoleCursorInfo(Presenter.output, &info);
  Presenter.hostCursorVisible = visible;
  Presenter.hostCursorStateKnown = true;
}

void PlaceHostCursor(int column, int row) {
  COORD at;
  at.X = static_cast<SHORT>(Presenter.originX + column - 1);
  at.Y = static_cast<SHORT>(Presenter.originY + row - 1);
  SetConsoleCursorPosition(Presenter.output, at);
}

void WriteConsoleFrame() {
  ReadHostSize();
  int top = ConsoleRowCount;
  int bottom = -1;
  int left = ConsoleMaxColumns;
  int right = -1;
  for (int row = 0; row < Presenter.shownRows; ++row) {
    for (int column = 0; column < Presenter.shownColumns; ++column) {
      const ConsoleCell cell = ModelCell(row, column);
      const ConsoleCell& shown = Presenter.shadow[row][column];
      if (Presenter.shadowValid && cell.glyph == shown.glyph && cell.attr == shown.attr) continue;
      top = row < top ? row : top;
      bottom = row > bottom ? row : bottom;
      left = column < left ? column : left;
      right = column > right ? column : right;
    }
  }
  if (bottom >= 0) {
    const int width = right - left + 1;
    for (int row = top; row <= bottom; ++row) {
      for (int column = left; column <= right; ++column) {
        const ConsoleCell cell = ModelCell(row, column);
        CHAR_INFO& out = Presenter.cells[(row - top) * width + (column - left)];
        out.Char.UnicodeChar = static_cast<WCHAR>(Cp437CodePoint(cell.glyph));
        out.Attributes = cell.attr;
        Presenter.shadow[row][column] = cell;
      }
    }
    COORD size;
    size.X = static_cast<SHORT>(width);
    size.Y = static_cast<SHORT>(bottom - top + 1);
    SMALL_RECT region;
    region.Left = static_cast<SHORT>(Presenter.originX + left);
    region.Top = static_cast<SHORT>(Presenter.originY + top);
    region.Right = static_cast<SHORT>(Presenter.originX + right);
    region.Bottom = static_cast<SHORT>(Presenter.originY + bottom);
    WriteConsoleOutputW(Presenter.output, Presenter.cells, size, COORD{0, 0}, &region);
  }
  Presenter.shadowValid = true;

  uint32_t bells = Console.bellCount - Presenter.bellsRung;
  if (bells > MaxBellsPerFrame) bells = MaxBellsPerFrame;
  for (uint32_t i = 0; i < bells; ++i) {
    DWORD written = 0;
    WriteConsoleW(Presenter.output, L"\a", 1, &written, nullptr);
  }
  Presenter.bellsRung = Console.bellCount;

  const bool cursorShown = Console.cursorVisible &&
                           Console.cursorColumn <= Presenter.shownColumns &&
                           Console.cursorRow <= Presenter.shownRows;
  if (cursorShown) PlaceHostCursor(Console.cursorColumn, Console.cursorRow);
  SetHostCursorVisible(cursorShown);
  Presenter.lastFrameTicks = Ticks();
  Presenter.changesWaiting = false;
}

void SaveAndQuietInput() {
  DWORD mode = 0;
  if (Presenter.input == INVALID_HANDLE_VALUE || Presenter.input == nullptr ||
      GetConsoleMode(Presenter.input, &mode) == 0) {
    return;
  }
  Presenter.savedInputMode = mode;
  Presenter.inputModeSaved = true;
  // Keystrokes are neither echoed nor collected into lines; Ctrl-C stays a control event.
  mode &= ~static_cast<DWORD>(ENABLE_ECHO_INPUT | ENABLE_LINE_INPUT);
  mode |= ENABLE_PROCESSED_INPUT;
  SetConsoleMode(Presenter.input, mode);
}

// Everything the run changed on the console, as it was: input mode, cursor, attribute.
void RestoreConsole() {
  if (Presenter.inputModeSaved) SetConsoleMode(Presenter.input, Presenter.savedInputMode);
  if (Presenter.cursorInfoSaved) SetConsoleCursorInfo(Presenter.output, &Presenter.savedCursorInfo);
  SetConsoleTextAttribute(Presenter.output, Presenter.savedAttributes);
}

void NoteChange() {
  if (!Presenter.console) return;
  Presenter.changesWaiting = true;
  if (--Presenter.untilClockCheck > 0) return;
  if (Ticks() - Presenter.lastFrameTicks >= Presenter.ticksPerFrame) {
    WriteConsoleFrame();
    // The first change after a frame may come after a quiet spell: look at the clock again.
    Presenter.untilClockCheck = 1;
  } else {
    Presenter.untilClockCheck = ChangesPerClockCheck;
  }
}

void Tick() {
  if (!Presenter.console || !Presenter.changesWaiting) return;
  if (Ticks() - Presenter.lastFrameTicks < Presenter.ticksPerFrame) return;
  WriteConsoleFrame();
  Presenter.untilClockCheck = 1;
}

LONG WINAPI OnCrash(EXCEPTION_POINTERS*) {
  PresenterRestoreConsole();
  return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

ViewHooks View;

void PresenterRestoreConsole() {
  if (Presenter.console && !Presenter.finished) RestoreConsole();
}

void PresenterStart() {
  View = ViewHooks{};
  Presenter.started = true;
  Presenter.finished = false;
  const char* noColour = getenv("NO_COLOR");
  Presenter.colour = !(noColour != nullptr && noColour[0] != '\0');
  Presenter.output = GetStdHandle(STD_OUTPUT_HANDLE);
  Presenter.input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  Presenter.console = Presenter.output != INVALID_HANDLE_VALUE && Presenter.output != nullptr &&
                      GetConsoleMode(Presenter.output, &mode) != 0;
  Presenter.shadowValid = false;
  Presenter.untilClockCheck = 1;
  Presenter.lastFrameTicks = 0;
  Presenter.bellsRung = Console.bellCount;
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  Presenter.ticksPerFrame = frequency.QuadPart / FramesPerSecond;
  if (!Presenter.console) return;

  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(Presenter.output, &info) != 0) {
    Presenter.savedAttributes = info.wAttributes;
  }
  Presenter.cursorInfoSaved =
      GetConsoleCursorInfo(Presenter.output, &Presenter.savedCursorInfo) != 0;
  Presenter.hostCursorStateKnown = false;
  SaveAndQuietInput();
  SetUnhandledExceptionFilter(OnCrash);
  View = ViewHooks{NoteChange, Tick, PresenterFlush};
}

void PresenterFlush() {
  if (!Presenter.console) return;
  WriteConsoleFrame();
  Presenter.untilClockCheck = 1;
}

void PresenterFinish() {
  if (!Presenter.started || Presenter.finished) return;
  if (!Presenter.console) {
    Presenter.finished = true;
    const unsigned long length = ScreenTextBuild(Presenter.snapshot, sizeof Presenter.snapshot);
    WriteAll(Presenter.output, Presenter.snapshot, length);
    return;
  }
  WriteConsoleFrame();
  Presenter.finished = true;
  if (Presenter.shownColumns > 0 && Presenter.shownRows > 0) {
    const ScreenEndPlace place = ScreenTextEndPlace(
        ScreenTextLastRow(Presenter.shownColumns, Presenter.shownRows), Presenter.windowRows);
    PlaceHostCursor(1, place.row);
    // A line feed on the bottom row scrolls the window (or the buffer) up one line.
    DWORD written = 0;
    if (place.scroll) WriteConsoleW(Presenter.output, L"\n", 1, &written, nullptr);
  }
  RestoreConsole();
  Presenter.console = false;
  View = ViewHooks{};
}

unsigned long PresenterSnapshot(char* out, unsigned long size) {
  return ScreenTextBuild(out, size);
}
