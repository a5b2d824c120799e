#pragma once
// Mirrors the console model onto the host. The decisions are the core's (presenter_core.h), the
// drawing the host's (presenter_host.h): a terminal, a console, or on DOS video memory. On a
// terminal: changed cells only, as UTF-8 and SGR, at most about 60 frames a
// second, and on demand. Not a terminal (or TERM=dumb): silent until the end, then the final
// screen as plain UTF-8 text.
//
// On a terminal every cell that fits is shown in its attribute's colours, blanks included.
// Ctrl-Z hands the terminal back as at an end and stops; on continuing the run's modes are set
// again and the whole screen is drawn at the next console call, file operation or wait.

// Looks at stdout, NO_COLOR and TERM; turns echo off. On a terminal it installs the view
// hooks: a change of the model may draw a frame; long work without console output (a long
// line being copied, a wait) draws the changes still waiting once a frame is due, and the
// whole screen after a continue.
void PresenterStart();
void PresenterFlush();  // brings the terminal up to date now
// Last frame and terminal restore, or the text snapshot. The cursor ends at column 1 of the
// first row below both the model's cursor and the last row with a visible glyph (the bottom
// row on a shorter host, scrolled so nothing is overwritten). If some text did not fit the
// host, the snapshot's rows follow there in colour, and the cursor after them.
void PresenterFinish();

// The final-screen text of the non-terminal mode, for tests: rows 1 to the last non-blank row,
// trailing blanks removed, "\n" after each (the run writes the host's line end). Returns the number
// of bytes written (cut at size).
unsigned long PresenterSnapshot(char* out, unsigned long size);
