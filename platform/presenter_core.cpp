// The presenter's decisions, the same on every host. The clock is looked at only every few
// changes, so that a change stays cheap; how the host's cells follow the model is the host's
// (presenter_host.h).
#include "platform/presenter_core.h"

#include <cstdlib>

#include "platform/presenter.h"
#include "platform/presenter_host.h"
#include "platform/view_hook.h"

// Model changes and idle ticks come in through the View hooks, and each asks whether a frame is
// worth drawing now. PresenterDrawFrame then compares the model with the shadow and hands the
// differences to the host functions. PresenterStart has to run first, because it sets the frame
// length and installs the hooks on a live host. PresenterFinish ends the run once, either through
// the host or with a text snapshot.
ViewHooks View;
PresenterCoreState PresenterCore;
volatile sig_atomic_t PresenterRedrawWanted = 0;

namespace {

void SetHostSize(PresenterHostSize size) {
  PresenterCoreState& core = PresenterCore;
  core.HostColumns = size.Columns;
  core.HostRows = size.Rows;
  core.ShownColumns = PresenterShownPart(size.Columns, ConsoleMaxColumns);
  core.ShownRows = PresenterShownPart(size.Rows, ConsoleRowCount);
}

// The host's cursor shape, sent only when it changes (or is not known).
void ShowCursor(bool visible) {
  if (PresenterCore.CursorVisibilityKnown && PresenterCore.CursorVisible == visible) return;
  PresenterHostSetCursorVisible(visible);
  PresenterCore.CursorVisible = visible;
  PresenterCore.CursorVisibilityKnown = true;
}

bool FrameDue() {
  return PresenterHostNow() - PresenterCore.LastFrameTicks >= PresenterCore.TicksPerFrame;
}

void RingBells() {
  uint32_t bells = Console.BellCount - PresenterCore.BellsRung;
  if (bells > PresenterMaxBellsPerFrame) bells = PresenterMaxBellsPerFrame;
  PresenterHostRing(bells);
  PresenterCore.BellsRung = Console.BellCount;
}

// The cursor shows where the model shows it, if the host shows that cell.
void ShowModelCursor() {
  const bool shown = Console.CursorVisible && Console.CursorColumn <= PresenterCore.ShownColumns &&
                     Console.CursorRow <= PresenterCore.ShownRows;
  if (shown) PresenterHostPlaceCursor(Console.CursorColumn, Console.CursorRow);
  ShowCursor(shown);
}

// One frame: the cells that differ from what the host shows, the bells, the cursor.
void DrawFrame() {
  SetHostSize(PresenterHostBeginFrame());
  PresenterDrawCells();
  RingBells();
  ShowModelCursor();
  PresenterHostEndFrame();
  PresenterCore.LastFrameTicks = PresenterHostNow();
  PresenterCore.ChangesWaiting = false;
}

void DrawFrameNow() {
  DrawFrame();
  // The first change after a frame may come after a quiet spell: look at the clock again.
  PresenterCore.UntilClockCheck = 1;
}

void NoteChange() {
  if (!PresenterCore.Live) return;
  PresenterCore.ChangesWaiting = true;
  if (PresenterRedrawWanted != 0) {
    DrawFrameNow();
    return;
  }
  if (--PresenterCore.UntilClockCheck > 0) return;
  if (FrameDue()) {
    DrawFrameNow();
  } else {
    PresenterCore.UntilClockCheck = PresenterChangesPerClockCheck;
  }
}

void Tick() {
  if (!PresenterCore.Live) return;
  if (PresenterRedrawWanted == 0 && (!PresenterCore.ChangesWaiting || !FrameDue())) return;
  DrawFrameNow();
}

}  // namespace

void PresenterStart() {
  PresenterCoreState& core = PresenterCore;
  View = ViewHooks{};
  core.Started = true;
  core.Finished = false;
  const char* noColour = getenv("NO_COLOR");
  core.Colour = !(noColour != nullptr && noColour[0] != '\0');
  core.ShadowValid = false;
  core.CursorVisibilityKnown = false;
  core.UntilClockCheck = 1;
  core.LastFrameTicks = 0;
  core.BellsRung = Console.BellCount;
  core.TicksPerFrame = PresenterHostTicksPerSecond() / PresenterFramesPerSecond;
  PresenterRedrawWanted = 0;
  core.Live = PresenterHostStart();
  if (core.Live) View = ViewHooks{NoteChange, Tick, PresenterFlush, PresenterCellsHook};
}

void PresenterFlush() {
  if (!PresenterCore.Live) return;
  DrawFrameNow();
}

void PresenterFinish() {
  PresenterCoreState& core = PresenterCore;
  if (!core.Started || core.Finished) return;
  core.Finished = true;
  if (!core.Live) {
    PresenterWriteFinalText();
    return;
  }
  PresenterHostLastFrameComing();
  DrawFrame();
  PresenterHostEnd(PresenterEndPlace());
  // The live view is over: no more frames, the view hooks gone.
  core.Live = false;
  View = ViewHooks{};
}

unsigned long PresenterSnapshot(char* out, unsigned long size) {
  return ScreenTextBuild(out, size, "\n", 1);
}
