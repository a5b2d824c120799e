#pragma once
// What a host gives the presenter core: a clock, and a view that takes cells (a console, video
// memory) or bytes (a terminal). Each host folder implements these once.
#include <cstdint>

#include "platform/console_model.h"

// Looks at the host's output; on one that shows frames sets it up for the run and returns true.
bool PresenterHostStart();

int64_t PresenterHostNow();  // monotonic, in the host's ticks
int64_t PresenterHostTicksPerSecond();

// Before each frame: the host's size (PresenterSetHostSize), and PresenterCore.shadowValid
// cleared where the host no longer shows the last frame.
void PresenterHostBeginFrame();
// The next frame draws every cell: prepares the host and returns what each of its cells shows
// now (glyph 0: not known, every cell is sent).
ConsoleCell PresenterHostRedrawAll();
void PresenterHostDrawCell(int columnIndex, int rowIndex, ConsoleCell cell);
void PresenterHostCellsDone();
void PresenterHostRing(uint32_t bells);
void PresenterHostPlaceCursor(int column, int row);
void PresenterHostSetCursorVisible(bool visible);
void PresenterHostEndFrame();

// The end of a live view: its last frame, the cursor at PresenterEndPlace, the host as it was
// found, then PresenterCloseView.
void PresenterHostFinish();

// Bytes to standard output, all of them unless it fails.
void PresenterHostWrite(const char* bytes, unsigned long length);
