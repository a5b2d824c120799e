// The presenter's host on a Windows console: the core's frames go out through the console's
// cell API. A cell's attribute is the PC text attribute as it is (the console's attribute bits
// are the PC's), the glyph is the code-page-437 character as Unicode, and each frame writes the
// one rectangle that holds its changed cells. When standard output is no console, the final
// screen goes out as UTF-8 text.
#include <windows.h>

#include <cstdint>

#include "platform/console_model.h"
#include "platform/cp437.h"
#include "platform/presenter_core.h"
#include "platform/presenter_host.h"
#include "platform/stream_write.h"
#include "platform/windows/console_restore.h"

namespace {

struct PresenterState {
  CHAR_INFO cells[ConsoleRowCount * ConsoleMaxColumns];
  HANDLE output = INVALID_HANDLE_VALUE;
  HANDLE input = INVALID_HANDLE_VALUE;
  // The console as it was at the start, put back at the end.
  bool inputModeSaved = false;
  DWORD savedInputMode = 0;
  bool cursorInfoSaved = false;
  CONSOLE_CURSOR_INFO savedCursorInfo{};
  WORD savedAttributes = ConsoleDefaultAttr;
  bool lastFrameDrawn = false;  // the end has begun: the console is put back by it
  // The model's (1,1) on the console's screen buffer.
  SHORT originX = 0;
  SHORT originY = 0;
  // The rectangle of the frame's changed cells, 0-based; empty while bottom < 0.
  int top = 0;
  int bottom = -1;
  int left = 0;
  int right = -1;
};

PresenterState Presenter;

// The part of the screen buffer the model is drawn on: the window's top left, as much of
// 80 x 25 as the window shows.
void ReadHostSize() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(Presenter.output, &info) == 0) return;
  const SMALL_RECT& window = info.srWindow;
  const int columnsBefore = PresenterCore.shownColumns;
  const int rowsBefore = PresenterCore.shownRows;
  PresenterSetHostSize(window.Right - window.Left + 1, window.Bottom - window.Top + 1);
  if (PresenterCore.shownColumns != columnsBefore || PresenterCore.shownRows != rowsBefore ||
      window.Left != Presenter.originX || window.Top != Presenter.originY) {
    PresenterCore.shadowValid = false;
  }
  Presenter.originX = window.Left;
  Presenter.originY = window.Top;
}

void PlaceHostCursor(int column, int row) {
  COORD at;
  at.X = static_cast<SHORT>(Presenter.originX + column - 1);
  at.Y = static_cast<SHORT>(Presenter.originY + row - 1);
  SetConsoleCursorPosition(Presenter.output, at);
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

LONG WINAPI OnCrash(EXCEPTION_POINTERS*) {
  PresenterRestoreConsole();
  return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

void PresenterRestoreConsole() {
  if (PresenterCore.live && !Presenter.lastFrameDrawn) RestoreConsole();
}

bool PresenterHostStart() {
  Presenter.output = GetStdHandle(STD_OUTPUT_HANDLE);
  Presenter.input = GetStdHandle(STD_INPUT_HANDLE);
  Presenter.lastFrameDrawn = false;
  DWORD mode = 0;
  if (Presenter.output == INVALID_HANDLE_VALUE || Presenter.output == nullptr ||
      GetConsoleMode(Presenter.output, &mode) == 0) {
    return false;
  }
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(Presenter.output, &info) != 0) {
    Presenter.savedAttributes = info.wAttributes;
  }
  Presenter.cursorInfoSaved =
      GetConsoleCursorInfo(Presenter.output, &Presenter.savedCursorInfo) != 0;
  SaveAndQuietInput();
  SetUnhandledExceptionFilter(OnCrash);
  return true;
}

int64_t PresenterHostNow() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return now.QuadPart;
}

int64_t PresenterHostTicksPerSecond() {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return frequency.QuadPart;
}

void PresenterHostBeginFrame() {
  ReadHostSize();
  Presenter.top = ConsoleRowCount;
  Presenter.bottom = -1;
  Presenter.left = ConsoleMaxColumns;
  Presenter.right = -1;
}

ConsoleCell PresenterHostRedrawAll() {
  return ConsoleCell{0, ConsoleDefaultAttr};  // what the console shows is not known
}

void PresenterHostDrawCell(int columnIndex, int rowIndex, ConsoleCell) {
  Presenter.top = rowIndex < Presenter.top ? rowIndex : Presenter.top;
  Presenter.bottom = rowIndex > Presenter.bottom ? rowIndex : Presenter.bottom;
  Presenter.left = columnIndex < Presenter.left ? columnIndex : Presenter.left;
  Presenter.right = columnIndex > Presenter.right ? columnIndex : Presenter.right;
}

// The rectangle goes out whole; its unchanged cells are the shadow's, which is the model's.
void PresenterHostCellsDone() {
  if (Presenter.bottom < 0) return;
  const int width = Presenter.right - Presenter.left + 1;
  for (int row = Presenter.top; row <= Presenter.bottom; ++row) {
    for (int column = Presenter.left; column <= Presenter.right; ++column) {
      const ConsoleCell cell = PresenterShownCell(row, column);
      CHAR_INFO& out = Presenter.cells[(row - Presenter.top) * width + (column - Presenter.left)];
      out.Char.UnicodeChar = static_cast<WCHAR>(Cp437CodePoint(cell.glyph));
      out.Attributes = cell.attr;
    }
  }
  COORD size;
  size.X = static_cast<SHORT>(width);
  size.Y = static_cast<SHORT>(Presenter.bottom - Presenter.top + 1);
  SMALL_RECT region;
  region.Left = static_cast<SHORT>(Presenter.originX + Presenter.left);
  region.Top = static_cast<SHORT>(Presenter.originY + Presenter.top);
  region.Right = static_cast<SHORT>(Presenter.originX + Presenter.right);
  region.Bottom = static_cast<SHORT>(Presenter.originY + Presenter.bottom);
  WriteConsoleOutputW(Presenter.output, Presenter.cells, size, COORD{0, 0}, &region);
}

void PresenterHostRing(uint32_t bells) {
  for (uint32_t i = 0; i < bells; ++i) {
    DWORD written = 0;
    WriteConsoleW(Presenter.output, L"\a", 1, &written, nullptr);
  }
}

void PresenterHostPlaceCursor(int column, int row) {
  PlaceHostCursor(column, row);
}

void PresenterHostSetCursorVisible(bool visible) {
  CONSOLE_CURSOR_INFO info = Presenter.savedCursorInfo;
  if (info.dwSize == 0) info.dwSize = 25;
  info.bVisible = visible ? TRUE : FALSE;
  SetConsoleCursorInfo(Presenter.output, &info);
}

void PresenterHostEndFrame() {}

void PresenterHostFinish() {
  if (!PresenterCore.live) {
    PresenterWriteFinalText();
    return;
  }
  PresenterDrawFrame();
  Presenter.lastFrameDrawn = true;
  // The console as it was before the cursor goes to its end place: wine's console on a
  // terminal moves the terminal's cursor with a scroll only while the cursor is shown, and the
  // new bottom row takes the user's attribute.
  RestoreConsole();
  if (PresenterCore.shownColumns > 0 && PresenterCore.shownRows > 0) {
    const ScreenEndPlace place = PresenterEndPlace();
    PlaceHostCursor(1, place.row);
    // A line feed on the bottom row scrolls the window (or the buffer) up one line.
    DWORD written = 0;
    if (place.scroll) WriteConsoleW(Presenter.output, L"\n", 1, &written, nullptr);
  }
  PresenterCloseView();
}

void PresenterHostWrite(const char* bytes, unsigned long length) {
  StreamWriteAll(reinterpret_cast<HostStream>(Presenter.output), bytes, length);
}
