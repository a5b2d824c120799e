#pragma once
// How the screen model and long host work (file reads and writes, waits) tell the view of the
// screen that a frame may be due, without knowing the view: the presenter owns the view and
// installs what happens then. Nothing is called until it does (no terminal, no frames).
using ViewHook = void (*)();

struct ViewHooks {
  ViewHook changed = nullptr;  // the model changed; called for every change, so it must be cheap
  ViewHook working = nullptr;  // time passes without console output
  ViewHook due = nullptr;      // the view must show the model now (before a wait, a hidden cursor)
};

extern ViewHooks View;

inline void ViewNoteChange() {
  if (View.changed != nullptr) View.changed();
}

inline void ViewWorking() {
  if (View.working != nullptr) View.working();
}

inline void ViewDue() {
  if (View.due != nullptr) View.due();
}
