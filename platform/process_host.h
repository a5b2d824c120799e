#pragma once
// The few calls a host gives the start (process_start.cpp), the process end (process_end.cpp)
// and the stream writes.
#include <cstddef>
#include <cstdint>

// A stream the host writes bytes to: a descriptor on POSIX, a handle on Windows.
using HostStream = intptr_t;

struct HostWriteResult {
  size_t Count = 0;          // bytes taken; 0 and not interrupted: the stream takes no more
  bool Interrupted = false;  // a signal came before any byte was taken
};

HostWriteResult HostWriteSome(HostStream stream, const char* data, size_t length);
HostStream HostStandardOutput();
HostStream HostStandardError();
// True when the stream is that open file itself (the same file on the disk, whatever its name),
// as the two handles show it; false when it is not or cannot be told.
bool HostStreamIsFile(HostStream stream, intptr_t fileHandle);

struct HostText {
  const char* Chars;
  size_t Length;
};

// The program's name as the report line gives it.
HostText HostProgramName();
// The host's line end of text on the standard streams, one for both: the final screen on
// stdout and the report on stderr, so that a log of both holds one kind of line end.
HostText HostLineEnd();

// The host's part of the start: first, before Ctrl-Break, the console model and the presenter
// (POSIX: the standard streams opened, SIGPIPE and SIGXFSZ ignored; Windows: no dialog boxes
// for disk faults); last, once the presenter runs (POSIX: the ending signals caught, which
// restore its terminal).
void HostStartupFirst();
void HostStartupLast();

[[noreturn]] void HostExit(int exitCode);
