// Cells for a host that draws them in frames (a terminal, a console): a shadow copy holds what
// the host shows, so a frame sends only the cells that changed.
#include "platform/presenter_core.h"
#include "platform/presenter_host.h"

ConsoleCell PresenterShadow[ConsoleRowCount][ConsoleMaxColumns];

namespace {

void DrawChangedCells() {
  const PresenterCoreState& core = PresenterCore;
  for (int row = 0; row < core.ShownRows; ++row) {
    for (int column = 0; column < core.ShownColumns; ++column) {
      const ConsoleCell cell = PresenterModelCell(row, column);
      ConsoleCell& shown = PresenterShadow[row][column];
      if (cell.Glyph == shown.Glyph && cell.Attr == shown.Attr) continue;
      PresenterHostDrawCell(column, row, cell);
      shown = cell;
    }
  }
  PresenterHostCellsDone();
}

}  // namespace

// Cells go to such a host at frames only.
const ViewCellsHook PresenterCellsHook = nullptr;

void PresenterDrawCells() {
  if (!PresenterCore.ShadowValid) {
    const ConsoleCell assumed = PresenterHostRedrawAll();
    for (auto& row : PresenterShadow) {
      for (ConsoleCell& cell : row) cell = assumed;
    }
    PresenterCore.ShadowValid = true;
  }
  DrawChangedCells();
}
