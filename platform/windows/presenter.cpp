// The presenter's host on a Windows console: the core's frames go out through the console's
// cell API. A cell's attribute is the PC text attribute as it is (the console's attribute bits
// are the PC's), the glyph is the code-page-437 character as Unicode, and each frame writes the
// one rectangle that holds its changed cells. When standard output is no console, the final
// screen goes out as text in the console's output code page, as type, find and a log read it.
#include <windows.h>

#include <cstdint>

#include "platform/console_model.h"
#include "platform/cp437.h"
#include "platform/presenter_core.h"
#include "platform/presenter_host.h"
#include "platform/screen_text.h"
#include "platform/stream_write.h"
#include "platform/windows/console_restore.h"
#include "platform/windows/text_code_page.h"

namespace {

// The final screen's text as UTF-16, and in a code page: at most two bytes a character but
// in UTF-8, whose text it already is.
constexpr int TextCapacity = static_cast<int>(ScreenTextCapacity);

struct PresenterState {
  CHAR_INFO Cells[ConsoleRowCount * ConsoleMaxColumns];
  WCHAR WideText[TextCapacity];
  char CodePageText[2 * TextCapacity];
  HANDLE Output = INVALID_HANDLE_VALUE;
  HANDLE Input = INVALID_HANDLE_VALUE;
  // The console as it was at the start, put back at the end.
  bool InputModeSaved = false;
  DWORD SavedInputMode = 0;
  bool CursorInfoSaved = false;
  CONSOLE_CURSOR_INFO SavedCursorInfo{};
  WORD SavedAttributes = ConsoleDefaultAttr;
  bool LastFrameDrawn = false;  // the end has begun: the console is put back by it
  // The model's (1,1) on the console's screen buffer.
  SHORT OriginX = 0;
  SHORT OriginY = 0;
  // The rectangle of the frame's changed cells, 0-based; empty while bottom < 0.
  int Top = 0;
  int Bottom = -1;
  int Left = 0;
  int Right = -1;
};

PresenterState Presenter;

// The part of the screen buffer the model is drawn on: the window's top left, as much of
// 80 x 25 as the window shows. Returns the window's size (unchanged when it cannot be read).
PresenterHostSize ReadHostSize() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(Presenter.Output, &info) == 0) {
    return PresenterHostSize{PresenterCore.HostColumns, PresenterCore.HostRows};
  }
  const SMALL_RECT& window = info.srWindow;
  const PresenterHostSize size{window.Right - window.Left + 1, window.Bottom - window.Top + 1};
  if (PresenterShownPart(size.Columns, ConsoleMaxColumns) != PresenterCore.ShownColumns ||
      PresenterShownPart(size.Rows, ConsoleRowCount) != PresenterCore.ShownRows ||
      window.Left != Presenter.OriginX || window.Top != Presenter.OriginY) {
    PresenterCore.ShadowValid = false;
  }
  Presenter.OriginX = window.Left;
  Presenter.OriginY = window.Top;
  return size;
}

void PlaceHostCursor(int column, int row) {
  COORD at;
  at.X = static_cast<SHORT>(Presenter.OriginX + column - 1);
  at.Y = static_cast<SHORT>(Presenter.OriginY + row - 1);
  SetConsoleCursorPosition(Presenter.Output, at);
}

// Whether row y of the screen buffer holds anything but blanks, read a piece at a time.
bool RowHoldsText(SHORT y, SHORT width) {
  WCHAR piece[ConsoleMaxColumns];
  for (SHORT x = 0; x < width; x = static_cast<SHORT>(x + ConsoleMaxColumns)) {
    const DWORD wanted =
        static_cast<DWORD>(width - x < ConsoleMaxColumns ? width - x : ConsoleMaxColumns);
    DWORD read = 0;
    if (ReadConsoleOutputCharacterW(Presenter.Output, piece, wanted, COORD{x, y}, &read) == 0) {
      return false;
    }
    for (DWORD i = 0; i < read; ++i) {
      if (piece[i] != L' ' && piece[i] != L'\0') return true;
    }
  }
  return false;
}

// As a terminal clears its screen: what the window holds (its rows with text, the cursor's
// row once something stands left of it) scrolls up out of the window and stays in the buffer,
// and the model starts on the first row below it. A line feed on the window's bottom row moves
// the window down the buffer, or scrolls the buffer at its end.
void StartBelowHistory() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(Presenter.Output, &info) == 0) return;
  const SMALL_RECT window = info.srWindow;
  int held = info.dwCursorPosition.X > 0 ? info.dwCursorPosition.Y : info.dwCursorPosition.Y - 1;
  for (SHORT y = window.Bottom; y > held && y >= window.Top; --y) {
    if (RowHoldsText(y, info.dwSize.X)) {
      held = y;
      break;
    }
  }
  if (held < window.Top) return;
  SetConsoleCursorPosition(Presenter.Output, COORD{0, window.Bottom});
  for (int feeds = held - window.Top + 1; feeds > 0; --feeds) {
    DWORD written = 0;
    WriteConsoleW(Presenter.Output, L"\n", 1, &written, nullptr);
  }
}

// The final screen once more as text lines in its colours below the run, when the window did
// not show all of it: every row, the last instruction included, can be read.
void WriteFinalText() {
  const int lastRow = ScreenTextLastRow(ConsoleMaxColumns, ConsoleRowCount);
  for (int row = 1; row <= lastRow; ++row) {
    const int end = ScreenTextRowEnd(row);
    int column = 0;
    while (column < end) {
      const ConsoleCell first = PresenterModelCell(row - 1, column);
      int run = 0;
      WCHAR* text = Presenter.WideText;
      while (column < end && PresenterModelCell(row - 1, column).Attr == first.Attr) {
        text[run++] = static_cast<WCHAR>(Cp437CodePoint(PresenterModelCell(row - 1, column).Glyph));
        ++column;
      }
      SetConsoleTextAttribute(Presenter.Output, first.Attr);
      DWORD written = 0;
      WriteConsoleW(Presenter.Output, text, static_cast<DWORD>(run), &written, nullptr);
    }
    SetConsoleTextAttribute(Presenter.Output, Presenter.SavedAttributes);
    DWORD written = 0;
    WriteConsoleW(Presenter.Output, L"\r\n", 2, &written, nullptr);
  }
}

void SaveAndQuietInput() {
  DWORD mode = 0;
  if (Presenter.Input == INVALID_HANDLE_VALUE || Presenter.Input == nullptr ||
      GetConsoleMode(Presenter.Input, &mode) == 0) {
    return;
  }
  Presenter.SavedInputMode = mode;
  Presenter.InputModeSaved = true;
  // Keystrokes are neither echoed nor collected into lines; Ctrl-C stays a control event.
  mode &= ~static_cast<DWORD>(ENABLE_ECHO_INPUT | ENABLE_LINE_INPUT);
  mode |= ENABLE_PROCESSED_INPUT;
  SetConsoleMode(Presenter.Input, mode);
}

// Everything the run changed on the console, as it was: input mode, cursor, attribute.
void RestoreConsole() {
  if (Presenter.InputModeSaved) SetConsoleMode(Presenter.Input, Presenter.SavedInputMode);
  if (Presenter.CursorInfoSaved) SetConsoleCursorInfo(Presenter.Output, &Presenter.SavedCursorInfo);
  SetConsoleTextAttribute(Presenter.Output, Presenter.SavedAttributes);
}

LONG WINAPI OnCrash(EXCEPTION_POINTERS*) {
  PresenterRestoreConsole();
  return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

void PresenterRestoreConsole() {
  if (PresenterCore.Live && !Presenter.LastFrameDrawn) RestoreConsole();
}

bool PresenterHostStart() {
  Presenter.Output = GetStdHandle(STD_OUTPUT_HANDLE);
  Presenter.Input = GetStdHandle(STD_INPUT_HANDLE);
  Presenter.LastFrameDrawn = false;
  DWORD mode = 0;
  if (Presenter.Output == INVALID_HANDLE_VALUE || Presenter.Output == nullptr ||
      GetConsoleMode(Presenter.Output, &mode) == 0) {
    return false;
  }
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(Presenter.Output, &info) != 0) {
    Presenter.SavedAttributes = info.wAttributes;
  }
  Presenter.CursorInfoSaved =
      GetConsoleCursorInfo(Presenter.Output, &Presenter.SavedCursorInfo) != 0;
  SaveAndQuietInput();
  StartBelowHistory();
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

PresenterHostSize PresenterHostBeginFrame() {
  const PresenterHostSize size = ReadHostSize();
  Presenter.Top = ConsoleRowCount;
  Presenter.Bottom = -1;
  Presenter.Left = ConsoleMaxColumns;
  Presenter.Right = -1;
  return size;
}

ConsoleCell PresenterHostRedrawAll() {
  return ConsoleCell{0, ConsoleDefaultAttr};  // what the console shows is not known
}

void PresenterHostDrawCell(int columnIndex, int rowIndex, ConsoleCell) {
  Presenter.Top = rowIndex < Presenter.Top ? rowIndex : Presenter.Top;
  Presenter.Bottom = rowIndex > Presenter.Bottom ? rowIndex : Presenter.Bottom;
  Presenter.Left = columnIndex < Presenter.Left ? columnIndex : Presenter.Left;
  Presenter.Right = columnIndex > Presenter.Right ? columnIndex : Presenter.Right;
}

// The rectangle goes out whole; its unchanged cells are the shadow's, which is the model's.
void PresenterHostCellsDone() {
  if (Presenter.Bottom < 0) return;
  const int width = Presenter.Right - Presenter.Left + 1;
  for (int row = Presenter.Top; row <= Presenter.Bottom; ++row) {
    for (int column = Presenter.Left; column <= Presenter.Right; ++column) {
      const ConsoleCell cell = PresenterShownCell(row, column);
      CHAR_INFO& out = Presenter.Cells[(row - Presenter.Top) * width + (column - Presenter.Left)];
      out.Char.UnicodeChar = static_cast<WCHAR>(Cp437CodePoint(cell.Glyph));
      out.Attributes = cell.Attr;
    }
  }
  COORD size;
  size.X = static_cast<SHORT>(width);
  size.Y = static_cast<SHORT>(Presenter.Bottom - Presenter.Top + 1);
  SMALL_RECT region;
  region.Left = static_cast<SHORT>(Presenter.OriginX + Presenter.Left);
  region.Top = static_cast<SHORT>(Presenter.OriginY + Presenter.Top);
  region.Right = static_cast<SHORT>(Presenter.OriginX + Presenter.Right);
  region.Bottom = static_cast<SHORT>(Presenter.OriginY + Presenter.Bottom);
  WriteConsoleOutputW(Presenter.Output, Presenter.Cells, size, COORD{0, 0}, &region);
}

void PresenterHostRing(uint32_t bells) {
  for (uint32_t i = 0; i < bells; ++i) {
    DWORD written = 0;
    WriteConsoleW(Presenter.Output, L"\a", 1, &written, nullptr);
  }
}

void PresenterHostPlaceCursor(int column, int row) {
  PlaceHostCursor(column, row);
}

void PresenterHostSetCursorVisible(bool visible) {
  CONSOLE_CURSOR_INFO info = Presenter.SavedCursorInfo;
  if (info.dwSize == 0) info.dwSize = 25;
  info.bVisible = visible ? TRUE : FALSE;
  SetConsoleCursorInfo(Presenter.Output, &info);
}

void PresenterHostEndFrame() {}

void PresenterHostLastFrameComing() {}

void PresenterHostEnd(ScreenEndPlace place) {
  Presenter.LastFrameDrawn = true;
  // The console as it was before the cursor goes to its end place: wine's console on a
  // terminal moves the terminal's cursor with a scroll only while the cursor is shown, and the
  // new bottom row takes the user's attribute.
  RestoreConsole();
  if (PresenterCore.ShownColumns > 0 && PresenterCore.ShownRows > 0) {
    PlaceHostCursor(1, place.Row);
    // A line feed on the bottom row scrolls the window (or the buffer) up one line.
    DWORD written = 0;
    if (place.Scroll) WriteConsoleW(Presenter.Output, L"\n", 1, &written, nullptr);
  }
  if (!ScreenTextFits(PresenterCore.HostColumns, PresenterCore.HostRows)) WriteFinalText();
}

// The final screen, given as UTF-8; a character the code page lacks becomes its default (?).
void PresenterHostWrite(const char* bytes, unsigned long length) {
  const HostStream stream = reinterpret_cast<HostStream>(Presenter.Output);
  const UINT codePage = TextCodePage();
  const int wide = length == 0 || codePage == CP_UTF8
                       ? 0
                       : MultiByteToWideChar(CP_UTF8, 0, bytes, static_cast<int>(length),
                                             Presenter.WideText, TextCapacity);
  const int narrow =
      wide == 0
          ? 0
          : WideCharToMultiByte(codePage, 0, Presenter.WideText, wide, Presenter.CodePageText,
                                static_cast<int>(sizeof Presenter.CodePageText), nullptr, nullptr);
  if (narrow > 0) {
    StreamWriteAll(stream, Presenter.CodePageText, static_cast<unsigned long>(narrow));
  } else {
    StreamWriteAll(stream, bytes, length);
  }
}
