#pragma once
// How the screen model and long host work (file reads and writes, waits) tell the view of the
// screen that a frame may be due, without knowing the view: the presenter owns the view and
// installs what happens then. Nothing is called until it does (no terminal, no frames).
using ViewHook = void (*)();
// Cells of the model changed: count cells from (rowIndex, columnIndex) on, row after row, as the
// model holds them (80 to a row).
using ViewCellsHook = void (*)(int rowIndex, int columnIndex, int count);

struct ViewHooks {
  ViewHook Changed = nullptr;  // the model changed; called for every change, so it must be cheap
  ViewHook Working = nullptr;  // time passes without console output
  ViewHook Due = nullptr;      // the view must show the model now (before a wait, a hidden cursor)
  // Which cells changed, before the change is noted; for a view that takes each change as it
  // comes (video memory) instead of comparing frames.
  ViewCellsHook Cells = nullptr;
};

extern ViewHooks View;

inline void ViewNoteChange() {
  if (View.Changed != nullptr) View.Changed();
}

inline void ViewNoteCells(int rowIndex, int columnIndex, int count) {
  if (View.Cells != nullptr) View.Cells(rowIndex, columnIndex, count);
}

inline void ViewWorking() {
  if (View.Working != nullptr) View.Working();
}

inline void ViewDue() {
  if (View.Due != nullptr) View.Due();
}
