// The presenter's host on DOS: the PC's own text screen. Every change of the model's cells goes
// into video memory as it is made, so a frame has no cells to compare or draw; the core's
// frames place the cursor, set its shape and ring the bells through the video BIOS (int 10h),
// and the clock is the timer chip. At the start the screen as it is becomes the model's:
// contents, cursor and the attribute under the cursor.
#include "platform/console.h"
#include "platform/dos/interrupts.h"
#include "platform/dos/video_bios_calls.h"
#include "platform/presenter_core.h"
#include "platform/presenter_host.h"
#include "platform/stream_write.h"

namespace {

constexpr uint16_t BiosDataSegment = 0x40;
constexpr uint16_t PageStartOffset = 0x4E;  // of the active page in video memory
constexpr uint16_t ColourTextSegment = 0xB800;
constexpr uint16_t CursorOffBit = 0x2000;
constexpr uint8_t BlinkBit = 0x80;
constexpr uint8_t BellChar = 7;
constexpr uint8_t LineFeedChar = 10;

struct DosPresenterState {
  uint8_t Page = 0;
  uint16_t PageStart = 0;
  uint8_t Mode = 3;  // the mode the screen is in
  uint16_t StartupShape = 0x0607;
};

DosPresenterState DosPresenter;

// A cell as video memory holds it: the glyph, then its attribute.
uint16_t VideoWord(ConsoleCell cell) {
  return static_cast<uint16_t>(cell.Glyph | cell.Attr << 8);
}

uint16_t CellOffset(int columnIndex, int rowIndex) {
  return static_cast<uint16_t>(DosPresenter.PageStart +
                               (rowIndex * Console.Columns + columnIndex) * 2);
}

// The model's cells from index first on, count of them, into video memory: one row at a time,
// as the host shows them (PresenterModelCell), in one block move each.
void CopyCells(int first, int count) {
  uint16_t row[ConsoleMaxColumns];
  const int end = first + count;
  for (int at = first; at < end;) {
    const int rowIndex = at / ConsoleMaxColumns;
    const int columnIndex = at % ConsoleMaxColumns;
    int rowEnd = (rowIndex + 1) * ConsoleMaxColumns;
    if (rowEnd > end) rowEnd = end;
    int columns = rowEnd - at;
    if (columnIndex + columns > Console.Columns) columns = Console.Columns - columnIndex;
    const ConsoleCell* const cells = &Console.Cells[rowIndex][columnIndex];
    for (int column = 0; column < columns; ++column) {
      row[column] = VideoWord(PresenterShowable(cells[column]));
    }
    if (columns > 0) {
      DosCopyOut(ColourTextSegment, CellOffset(columnIndex, rowIndex), row,
                 static_cast<uint16_t>(columns));
    }
    at = rowEnd;
  }
}

void SelectMode(uint8_t mode) {
  BiosSetVideoMode(mode);
  DosPresenter.Mode = mode;
  DosPresenter.Page = 0;
  DosPresenter.PageStart = 0;
}

void PlaceHostCursor(int column, int row) {
  BiosSetCursorPosition(DosPresenter.Page, static_cast<uint8_t>(row - 1),
                        static_cast<uint8_t>(column - 1));
}

// The screen as it is at the start becomes the model's.
void TakeOverScreen() {
  const BiosVideoMode current = BiosGetVideoMode();
  uint8_t mode = current.Mode;
  if (mode > 3) {
    // No colour text mode (graphics, or the monochrome adapter's mode 7): 80x25 colour text.
    SelectMode(3);
    mode = 3;
  } else {
    DosPresenter.Mode = mode;
    DosPresenter.Page = current.Page;
    DosPresenter.PageStart = DosPeekWord(BiosDataSegment, PageStartOffset);
  }
  Console.Mode = mode;
  Console.Columns = mode <= 1 ? 40 : 80;
  for (int row = 0; row < ConsoleRowCount; ++row) {
    DosCopyIn(Console.Cells[row], ColourTextSegment, CellOffset(0, row), Console.Columns);
  }
  const BiosCursor cursor = BiosReadCursor(DosPresenter.Page);
  DosPresenter.StartupShape = cursor.Shape & static_cast<uint16_t>(~CursorOffBit);
  Console.CursorVisible = (cursor.Shape & CursorOffBit) == 0;
  Console.CursorRow = static_cast<uint8_t>(cursor.Row + 1);
  Console.CursorColumn = static_cast<uint8_t>(cursor.Column + 1);
  if (Console.CursorRow > ConsoleRowCount) Console.CursorRow = ConsoleRowCount;
  if (Console.CursorColumn > Console.Columns) Console.CursorColumn = Console.Columns;
  // The attribute of the character under the cursor.
  Console.StartupAttr =
      static_cast<uint8_t>(BiosReadAttributeAtCursor(DosPresenter.Page) & ~BlinkBit);
  ScreenAttr = Console.StartupAttr;
}

}  // namespace

bool PresenterHostStart() {
  TakeOverScreen();
  return true;
}

int64_t PresenterHostNow() {
  return DosTimerNow();
}

int64_t PresenterHostTicksPerSecond() {
  return DosTimerCountsPerSecond;
}

// The mode the model selected sets the size.
PresenterHostSize PresenterHostBeginFrame() {
  return PresenterHostSize{Console.Columns, ConsoleRowCount};
}

namespace {

// A change of the model's cells, into video memory at once. A mode the model selected comes
// first: the BIOS sets it and clears the screen, and the model's own clear follows.
void WriteChangedCells(int rowIndex, int columnIndex, int count) {
  if (Console.Mode != DosPresenter.Mode) SelectMode(Console.Mode);
  // Nearly every change is one glyph written: one word.
  if (count == 1 && columnIndex < Console.Columns) {
    DosPokeWord(ColourTextSegment, CellOffset(columnIndex, rowIndex),
                VideoWord(PresenterModelCell(rowIndex, columnIndex)));
    return;
  }
  CopyCells(rowIndex * ConsoleMaxColumns + columnIndex, count);
}

}  // namespace

const ViewCellsHook PresenterCellsHook = WriteChangedCells;

// Video memory shows every change already; at the start, every cell once.
void PresenterDrawCells() {
  if (PresenterCore.ShadowValid) return;
  CopyCells(0, ConsoleRowCount * ConsoleMaxColumns);
  PresenterCore.ShadowValid = true;
}

// The BIOS teletype sounds a bell without moving the cursor or drawing anything.
void PresenterHostRing(uint32_t bells) {
  for (uint32_t i = 0; i < bells; ++i) BiosTeletype(DosPresenter.Page, BellChar);
}

void PresenterHostPlaceCursor(int column, int row) {
  PlaceHostCursor(column, row);
}

void PresenterHostSetCursorVisible(bool visible) {
  const uint16_t hidden = static_cast<uint16_t>(DosPresenter.StartupShape | CursorOffBit);
  BiosSetCursorShape(visible ? DosPresenter.StartupShape : hidden);
}

void PresenterHostEndFrame() {}

// The last frame, every cell: DOS itself may have written on the screen meanwhile (it echoes a
// Ctrl-C it finds during a call at its own cursor).
void PresenterHostLastFrameComing() {
  PresenterCore.ShadowValid = false;
}

// The cursor below what the screen shows, in its start-up shape.
void PresenterHostEnd(ScreenEndPlace place) {
  PlaceHostCursor(1, place.Row);
  if (place.Scroll) BiosTeletype(DosPresenter.Page, LineFeedChar);
  PresenterHostSetCursorVisible(true);
}

// The screen always shows frames (PresenterHostStart is true), so the run never ends as text:
// no text buffer in the program's one segment.
void PresenterWriteFinalText() {}

// Standard output, handle 1.
void PresenterHostWrite(const char* bytes, unsigned long length) {
  constexpr HostStream StandardOutput = 1;
  StreamWriteAll(StandardOutput, bytes, length);
}
