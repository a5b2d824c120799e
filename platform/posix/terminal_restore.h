#pragma once
// For the process's signal handlers: puts the host terminal back in a usable state (attributes,
// autowrap, cursor, echo) using only async-signal-safe calls, with the cursor where
// PresenterFinish leaves it for the last frame drawn. Does nothing off a terminal.
void PresenterRestoreFromSignal();
