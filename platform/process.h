#pragma once
#include <cstdint>

#include "platform/runtime_error.h"

// Prepares the platform for a run: signal handlers, the presenter (host terminal or not),
// and the console model in its start-up state.
void PlatformStartup();

// Whether the host has a standard error stream apart from the screen (not DOS, where it is the
// screen). Only then is anything written there, so texts meant for it are left out of DOS.
#ifdef RZ_HOST_DOS
inline constexpr bool ProcessHasErrorStream = false;
#else
inline constexpr bool ProcessHasErrorStream = true;
#endif

// A line for standard error at the end, after the final screen: the program's name, ": " and
// the texts added, in order (copied). A runtime error's report, in words, takes its place.
void ProcessNoteAdd(const char* text);
// The current directory as the host names it, for a note; "" when it cannot be told.
const char* ProcessCurrentDirectory();

// The run is ending: every replacement not yet complete is removed now, before the end shows
// (the report, ^C), as on a terminal a frame with it may go out at once. ProcessEnd does it too.
void ProcessAbandonReplacements();

// Ends the process with the low byte of the code, after the presenter's last frame and the
// host terminal's restore. A pending runtime error is reported first and wins.
[[noreturn]] void ProcessEnd(int exitCode);

// With a runtime error pending (platform/runtime_error.h): writes its report at the cursor and
// ends the process with its code. Otherwise returns.
void RuntimeErrorCheck();
// The line the report wrote ("Runtime error 101 at writing VBBS.QV."), or "" before any; its
// code (0 before any), and what it left.
const char* RuntimeErrorReport();
uint16_t RuntimeErrorReportedCode();
RuntimeErrorLeaves RuntimeErrorReportedLeaves();

// The standard streams, as bits.
constexpr unsigned ProcessStandardOutput = 1;
constexpr unsigned ProcessStandardError = 2;
// Which standard streams are this open file itself (given by its host handle, never looked up
// again by name): from now on nothing is written to them. Returns their bits, 0 for none.
unsigned ProcessStreamsOnto(intptr_t fileHandle);

// The run's output has replaced the old file and is on the disk. From then on every end of the
// process (Ctrl-C and ending signals included) exits with 0: the exit code tells the caller what
// became of the output, and that is done. Both async-signal-safe.
void ProcessNoteOutputCommitted();
bool ProcessOutputCommitted();
