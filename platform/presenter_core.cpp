// The presenter's decisions, the same on every host. The clock is looked at only every few
// changes, so that a change stays cheap; how the host's cells follow the model is the host's
// (presenter_host.h).
#include "platform/presenter_core.h"

#include <cstdlib>

#include "platform/presenter.h"
#include "platform/presenter_host.h"
#include "platform/view_hook.h"

ViewHooks View;
PresenterCoreState PresenterCore;
volatile sig_atomic_t PresenterRedrawWanted = 0;

namespace {

void SetHostSize(PresenterHostSize size) {
  PresenterCoreState& core = PresenterCore;
  core.hostColumns = size.columns;
  core.hostRows = size.rows;
  core.shownColumns = PresenterShownPart(size.columns, ConsoleMaxColumns);
  core.shownRows = PresenterShownPart(size.rows, ConsoleRowCount);
}

// The host's cursor shape, sent only when it changes (or is not known).
void ShowCursor(bool visible) {
  if (PresenterCore.cursorVisibilityKnown && PresenterCore.cursorVisible == visible) return;
  PresenterHostSetCursorVisible(visible);
  PresenterCore.cursorVisible = visible;
  PresenterCore.cursorVisibilityKnown = true;
}

bool FrameDue() {
  return PresenterHostNow() - PresenterCore.lastFrameTicks >= PresenterCore.ticksPerFrame;
}

void RingBells() {
  uint32_t bells = Console.bellCount - PresenterCore.bellsRung;
  if (bells > PresenterMaxBellsPerFrame) bells = PresenterMaxBellsPerFrame;
  PresenterHostRing(bells);
  PresenterCore.bellsRung = Console.bellCount;
}

// The cursor shows where the model shows it, if the host shows that cell.
void ShowModelCursor() {
  const bool shown = Console.cursorVisible && Console.cursorColumn <= PresenterCore.shownColumns &&
                     Console.cursorRow <= PresenterCore.shownRows;
  if (shown) PresenterHostPlaceCursor(Console.cursorColumn, Console.cursorRow);
  ShowCursor(shown);
}

// One frame: the cells that differ from what the host shows, the bells, the cursor.
void DrawFrame() {
  SetHostSize(PresenterHostBeginFrame());
  PresenterDrawCells();
  RingBells();
  ShowModelCursor();
  PresenterHostEndFrame();
  PresenterCore.lastFrameTicks = PresenterHostNow();
  PresenterCore.changesWaiting = false;
}

void DrawFrameNow() {
  DrawFrame();
  // The first change after a frame may come after a quiet spell: look at the clock again.
  PresenterCore.untilClockCheck = 1;
}

void NoteChange() {
  if (!PresenterCore.live) return;
  PresenterCore.changesWaiting = true;
  if (PresenterRedrawWanted != 0) {
    DrawFrameNow();
    return;
  }
  if (--PresenterCore.untilClockCheck > 0) return;
  if (FrameDue()) {
    DrawFrameNow();
  } else {
    PresenterCore.untilClockCheck = PresenterChangesPerClockCheck;
  }
}

void Tick() {
  if (!PresenterCore.live) return;
  if (PresenterRedrawWanted == 0 && (!PresenterCore.changesWaiting || !FrameDue())) return;
  DrawFrameNow();
}

}  // namespace

void PresenterStart() {
  PresenterCoreState& core = PresenterCore;
  View = ViewHooks{};
  core.started = true;
  core.finished = false;
  const char* noColour = getenv("NO_COLOR");
  core.colour = !(noColour != nullptr && noColour[0] != '\0');
  core.shadowValid = false;
  core.cursorVisibilityKnown = false;
  core.untilClockCheck = 1;
  core.lastFrameTicks = 0;
  core.bellsRung = Console.bellCount;
  core.ticksPerFrame = PresenterHostTicksPerSecond() / PresenterFramesPerSecond;
  PresenterRedrawWanted = 0;
  core.live = PresenterHostStart();
  if (core.live) View = ViewHooks{NoteChange, Tick, PresenterFlush, PresenterCellsHook};
}

void PresenterFlush() {
  if (!PresenterCore.live) return;
  DrawFrameNow();
}

void PresenterFinish() {
  PresenterCoreState& core = PresenterCore;
  if (!core.started || core.finished) return;
  core.finished = true;
  if (!core.live) {
    PresenterWriteFinalText();
    return;
  }
  PresenterHostLastFrameComing();
  DrawFrame();
  PresenterHostEnd(PresenterEndPlace());
  // The live view is over: no more frames, the view hooks gone.
  core.live = false;
  View = ViewHooks{};
}

unsigned long PresenterSnapshot(char* out, unsigned long size) {
  return ScreenTextBuild(out, size, "\n", 1);
}
