#pragma once
// What a host gives the presenter core: a clock, and a view that takes cells (a console, video
// memory) or bytes (a terminal). Each host folder implements these once.
#include <cstdint>

#include "platform/console_model.h"
#include "platform/screen_text.h"
#include "platform/view_hook.h"

// Looks at the host's output; on one that shows frames sets it up for the run and returns true.
bool PresenterHostStart();

int64_t PresenterHostNow();  // monotonic, in the host's ticks
int64_t PresenterHostTicksPerSecond();

// The host's size in columns and rows; the model shows on as much of 80 x 25 as fits.
struct PresenterHostSize {
  int Columns;
  int Rows;
};

// Before each frame: PresenterCore.ShadowValid cleared where the host no longer shows the last
// frame. Returns the host's size.
PresenterHostSize PresenterHostBeginFrame();

// How the host's cells follow the model. A host that draws cells in frames (a terminal, a
// console) lists platform/presenter_shadow.cpp, which keeps a shadow of what the host shows
// and sends the cells that changed through the three functions below. A host whose screen
// takes each change as it comes (DOS video memory) gives these two itself.
extern const ViewCellsHook PresenterCellsHook;  // called for every change of cells, or nullptr
void PresenterDrawCells();                      // in each frame: the host's cells as the model's

// For presenter_shadow.cpp. The next frame draws every cell: prepares the host and returns what
// each of its cells shows now (glyph 0: not known, every cell is sent).
ConsoleCell PresenterHostRedrawAll();
void PresenterHostDrawCell(int columnIndex, int rowIndex, ConsoleCell cell);
void PresenterHostCellsDone();
// What the host shows of each cell, as the shadow holds it.
extern ConsoleCell PresenterShadow[ConsoleRowCount][ConsoleMaxColumns];
inline ConsoleCell PresenterShownCell(int rowIndex, int columnIndex) {
  return PresenterShadow[rowIndex][columnIndex];
}

void PresenterHostRing(uint32_t bells);
void PresenterHostPlaceCursor(int column, int row);
void PresenterHostSetCursorVisible(bool visible);
void PresenterHostEndFrame();

// The end of a live view, in two steps around its last frame: before it, and after it, with
// where the cursor goes (the host as it was found again). Then the view is closed.
void PresenterHostLastFrameComing();
void PresenterHostEnd(ScreenEndPlace place);

// For a host that may show no frames (platform/presenter_final_text.cpp, called by the core at
// the end): the final screen as text to standard output, in the line ends of the host's
// standard streams. A host that always shows frames (DOS) gives an empty one.
void PresenterWriteFinalText();

// Bytes to standard output, all of them unless it fails.
void PresenterHostWrite(const char* bytes, unsigned long length);
