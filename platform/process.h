#pragma once
#include <cstdint>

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

// Ends the process with the low byte of the code, after the presenter's last frame and the
// host terminal's restore. A pending runtime error is reported first and wins.
[[noreturn]] void ProcessEnd(int exitCode);

// The run's output has replaced the old file and is on the disk. From then on every end of the
// process (Ctrl-C and ending signals included) exits with 0: the exit code tells the caller what
// became of the output, and that is done. Both async-signal-safe.
void ProcessNoteOutputCommitted();
bool ProcessOutputCommitted();
