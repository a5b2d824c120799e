#pragma once
// The presenter as every host has it: when a frame is due, which cells changed, how many bells
// ring, whether and where the cursor shows, where it ends, and the final text when the host shows
// no frames. A host (presenter_host.h) only writes what this decides, and tells the time.
#include <csignal>
#include <cstdint>

#include "platform/console_model.h"
#include "platform/screen_text.h"

constexpr int64_t PresenterFramesPerSecond = 60;
constexpr int PresenterChangesPerClockCheck = 256;
constexpr uint32_t PresenterMaxBellsPerFrame = 3;

struct PresenterCoreState {
  bool Started = false;
  bool Live = false;  // the host shows frames; otherwise only the final text at the end
  bool Colour = true;
  bool Finished = false;
  bool ShadowValid = false;  // false: the next frame draws every cell
  // The host's own size, and how much of the model it shows.
  int HostColumns = ConsoleMaxColumns;
  int HostRows = ConsoleRowCount;
  int ShownColumns = ConsoleMaxColumns;
  int ShownRows = ConsoleRowCount;
  bool CursorVisible = true;
  bool CursorVisibilityKnown = false;
  uint32_t BellsRung = 0;
  int UntilClockCheck = 1;
  bool ChangesWaiting = false;  // the model changed since the last frame
  int64_t TicksPerFrame = 1;
  int64_t LastFrameTicks = 0;
};

extern PresenterCoreState PresenterCore;

// Set from a signal handler when the host showed something else meanwhile (the shell's screen
// after a stop): the next change or tick draws a frame at once, and the host draws it whole.
extern volatile sig_atomic_t PresenterRedrawWanted;

// The model's cell as the host shows it: glyphs drawn blank as spaces, the default attribute
// without colour, plain blanks outside the model's columns (40-column mode). Inline: a whole
// screen of them goes to video memory at a time on DOS.
[[gnu::always_inline]] inline ConsoleCell PresenterShowable(ConsoleCell cell) {
  if (ScreenTextIsBlank(cell.Glyph)) cell.Glyph = ' ';
  if (!PresenterCore.Colour) cell.Attr = ConsoleDefaultAttr;
  return cell;
}
inline ConsoleCell PresenterModelCell(int rowIndex, int columnIndex) {
  if (columnIndex >= Console.Columns) return ConsoleBlankCell;
  return PresenterShowable(Console.Cells[rowIndex][columnIndex]);
}

// How much of the model a host of hostSize columns (or rows) shows, of the model's modelSize.
constexpr int PresenterShownPart(int hostSize, int modelSize) {
  if (hostSize > modelSize) return modelSize;
  return hostSize > 0 ? hostSize : 0;
}

// Where the host's cursor goes when the run ends: below what the host shows (ScreenTextEndPlace).
// Inline: a terminal notes it after every frame for its signal handlers.
inline ScreenEndPlace PresenterEndPlace() {
  const PresenterCoreState& core = PresenterCore;
  return ScreenTextEndPlace(ScreenTextLastRow(core.ShownColumns, core.ShownRows), core.HostRows);
}
