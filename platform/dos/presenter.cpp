// The console model on the PC's own text screen. The model stays the truth, written by the same
// code on every host; this view copies what changed into video memory at every change, so a
// character is on the screen when its write returns, as on DOS. Rows are compared with a copy
// of what the screen shows, and only rows that differ are written: video memory is slow to
// write on real hardware. Cursor, cursor shape and mode go through the video BIOS (int 10h).
#include "platform/presenter.h"

#include <cstring>

#include "platform/console.h"
#include "platform/dos/interrupts.h"
#include "platform/view_hook.h"

ViewHooks View;

namespace {

constexpr uint16_t BiosDataSegment = 0x40;
constexpr uint16_t PageStartOffset = 0x4E;  // of the active page in video memory
constexpr uint16_t ColourTextSegment = 0xB800;
constexpr uint8_t BellChar = 7;
constexpr uint32_t MaxBellsPerChange = 3;
constexpr uint16_t CursorOffBit = 0x2000;
constexpr uint8_t BlinkBit = 0x80;

struct PresenterState {
  bool started = false;
  uint8_t page = 0;
  uint16_t pageStart = 0;
  uint8_t mode = 3;  // the mode the screen is in
  uint16_t startupShape = 0x0607;
  uint8_t cursorColumn = 0;  // where the hardware cursor is; 0: not known
  uint8_t cursorRow = 0;
  bool cursorVisible = true;
  uint32_t bellsRung = 0;
  ConsoleCell shown[ConsoleRowCount][ConsoleMaxColumns];  // what video memory holds
};

PresenterState Presenter;

DosRegisters Video(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
  DosRegisters registers;
  registers.ax = ax;
  registers.bx = bx;
  registers.cx = cx;
  registers.dx = dx;
  DosInterrupt<0x10>(registers);
  return registers;
}

uint16_t RowOffset(int rowIndex) {
  return static_cast<uint16_t>(Presenter.pageStart + rowIndex * Console.columns * 2);
}

void SelectMode(uint8_t mode) {
  Video(mode);
  Presenter.mode = mode;
  Presenter.page = 0;
  Presenter.pageStart = 0;
  Presenter.cursorColumn = 0;
  // The BIOS cleared the screen in its own attribute: draw every row again.
  memset(Presenter.shown, 0, sizeof Presenter.shown);
}

void ShowCells() {
  const auto rowBytes = static_cast<size_t>(Console.columns) * sizeof(ConsoleCell);
  for (int row = 0; row < ConsoleRowCount; ++row) {
    if (memcmp(Presenter.shown[row], Console.cells[row], rowBytes) == 0) continue;
    memcpy(Presenter.shown[row], Console.cells[row], rowBytes);
    // A cell is glyph then attribute, the layout of video memory.
    DosCopyOut(ColourTextSegment, RowOffset(row), Console.cells[row], Console.columns);
  }
}

void ShowCursor() {
  if (Presenter.cursorColumn != Console.cursorColumn || Presenter.cursorRow != Console.cursorRow) {
    Video(0x0200, static_cast<uint16_t>(Presenter.page << 8), 0,
          static_cast<uint16_t>(((Console.cursorRow - 1) << 8) | (Console.cursorColumn - 1)));
    Presenter.cursorColumn = Console.cursorColumn;
    Presenter.cursorRow = Console.cursorRow;
  }
  if (Presenter.cursorVisible != Console.cursorVisible) {
    const uint16_t hidden = static_cast<uint16_t>(Presenter.startupShape | CursorOffBit);
    Video(0x0100, 0, Console.cursorVisible ? Presenter.startupShape : hidden);
    Presenter.cursorVisible = Console.cursorVisible;
  }
}

void RingBells() {
  uint32_t bells = Console.bellCount - Presenter.bellsRung;
  if (bells > MaxBellsPerChange) bells = MaxBellsPerChange;
  // The BIOS teletype sounds a bell without moving the cursor or drawing anything.
  for (uint32_t i = 0; i < bells; ++i)
    Video(0x0E00 | BellChar, static_cast<uint16_t>(Presenter.page << 8));
  Presenter.bellsRung = Console.bellCount;
}

void Show() {
  if (Console.mode != Presenter.mode) SelectMode(Console.mode);
  ShowCells();
  ShowCursor();
  RingBells();
}

// The screen as it is at the start becomes the model's: contents, cursor, attribute.
void TakeOverScreen() {
  const DosRegisters current = Video(0x0F00);
  auto mode = static_cast<uint8_t>(current.ax & 0x7F);
  if (mode > 3) {
    // No colour text mode (graphics, or the monochrome adapter's mode 7): 80x25 colour text.
    SelectMode(3);
    mode = 3;
  } else {
    Presenter.mode = mode;
    Presenter.page = static_cast<uint8_t>(current.bx >> 8);
    Presenter.pageStart = DosPeekWord(BiosDataSegment, PageStartOffset);
  }
  Console.mode = mode;
  Console.columns = mode <= 1 ? 40 : 80;
  for (int row = 0; row < ConsoleRowCount; ++row) {
    DosCopyIn(Console.cells[row], ColourTextSegment, RowOffset(row), Console.columns);
    memcpy(Presenter.shown[row], Console.cells[row], Console.columns * sizeof(ConsoleCell));
  }
  const DosRegisters cursor = Video(0x0300, static_cast<uint16_t>(Presenter.page << 8));
  Presenter.startupShape = cursor.cx & static_cast<uint16_t>(~CursorOffBit);
  Console.cursorVisible = (cursor.cx & CursorOffBit) == 0;
  Presenter.cursorVisible = Console.cursorVisible;
  Console.cursorRow = static_cast<uint8_t>((cursor.dx >> 8) + 1);
  Console.cursorColumn = static_cast<uint8_t>((cursor.dx & 0xFF) + 1);
  if (Console.cursorRow > ConsoleRowCount) Console.cursorRow = ConsoleRowCount;
  if (Console.cursorColumn > Console.columns) Console.cursorColumn = Console.columns;
  Presenter.cursorColumn = Console.cursorColumn;
  Presenter.cursorRow = Console.cursorRow;
  const ConsoleCell& under = Console.cells[Console.cursorRow - 1][Console.cursorColumn - 1];
  Console.startupAttr = static_cast<uint8_t>(under.attr & ~BlinkBit);
  ScreenAttr = Console.startupAttr;
  Presenter.bellsRung = Console.bellCount;
}

}  // namespace

void PresenterStart() {
  if (Presenter.started) return;
  Presenter.started = true;
  TakeOverScreen();
  View.changed = Show;
  View.due = Show;
}

void PresenterFlush() {
  if (Presenter.started) Show();
}

// The screen is the machine's own: it stays as the run left it, the cursor where the model has
// it, and the cursor shape as it was at the start.
void PresenterFinish() {
  if (!Presenter.started) return;
  Show();
  View = ViewHooks{};
  if (!Presenter.cursorVisible) Video(0x0100, 0, Presenter.startupShape);
  Presenter.started = false;
}
