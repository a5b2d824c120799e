#pragma once
// RZRUN.DAT, what RZRUN.COM writes of a run, in bytes from the start of the file; the Linux
// model's dump (rzpatch_model_dump) writes its first bytes the same way. The scripts read these
// lines as well (dosbox_lib.sh: result_offset NAME), so each stays one
// "constexpr unsigned Name = number;".
#include <cstdint>

constexpr unsigned RunResultScreen = 0;            // 4,000 bytes: glyph, attribute per cell
constexpr unsigned RunResultCursorColumn = 4000;   // 1-based
constexpr unsigned RunResultCursorRow = 4001;      // 1-based
constexpr unsigned RunResultExitCode = 4002;       // the child's
constexpr unsigned RunResultCounts = 4003;         // its length in timer counts, 4 bytes, low first
constexpr unsigned RunResultVectorsBefore = 4007;  // the interrupt table before the run, 1,024
constexpr unsigned RunResultVectorsAfter = 5031;   // and after it
constexpr unsigned RunResultExtra = 6055;          // what the options watched, RunnerExtra

// RunnerExtra's fields, from RunResultExtra on.
constexpr unsigned RunExtraModeAfter = 0;       // the video mode the child left
constexpr unsigned RunExtraKeysLeft = 1;        // 8 words of the BIOS keyboard buffer
constexpr unsigned RunExtraFaultsRaised = 17;   // calls failed by /F
constexpr unsigned RunExtraWaits = 18;          // BIOS waits seen by /P
constexpr unsigned RunExtraWaitAsked = 19;      // the first one's microseconds, 4 bytes
constexpr unsigned RunExtraWaitBegan = 23;      // its start, 4 bytes of timer counts
constexpr unsigned RunExtraWaitEnded = 27;      // its end
constexpr unsigned RunExtraNoticeAtBegin = 31;  // the notice's first glyph at its start
constexpr unsigned RunExtraNoticeAtEnd = 32;    // and at its end
constexpr unsigned RunExtraTemporaries = 33;    // 3 names of 13 bytes: RZTMP*.* seen then
