#pragma once
// Mirrors the console model onto the host. On a terminal: changed cells only, as UTF-8 and SGR,
// at most about 60 frames a second, and on demand. Not a terminal (or TERM=dumb): silent until
// the end, then the final screen as plain UTF-8 text.

void PresenterStart();       // looks at stdout, NO_COLOR and TERM; turns echo off
void PresenterNoteChange();  // called by the console after each change; may draw a frame
// For long work without console output (a long line being copied): draws the changes still
// waiting once a frame is due.
void PresenterTick();
void PresenterFlush();   // brings the terminal up to date now
void PresenterFinish();  // last frame and terminal restore, or the text snapshot
bool PresenterIsTerminal();

// The final-screen text of the non-terminal mode, for tests: rows 1 to the last non-blank row,
// trailing blanks removed, "\n" after each. Returns the number of bytes written (cut at size).
unsigned long PresenterSnapshot(char* out, unsigned long size);
