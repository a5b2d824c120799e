// Start-up and the host calls of the process end on DOS: handles of int 21h, and function 4Ch
// with the exit code. Standard error is the screen itself on DOS (COMMAND.COM cannot redirect
// it), and the report is on that screen already: it has no stream of its own to be repeated on.
#include "platform/process.h"

#include "platform/console.h"
#include "platform/ctrl_break.h"
#include "platform/dos/ctrl_break.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/file_replace.h"
#include "platform/dos/interrupts.h"
#include "platform/presenter.h"
#include "platform/process_host.h"

namespace {

constexpr HostStream NoStream = -1;

// Function 4Ch: the end of the program, with its exit code.
[[noreturn]] void DosTerminate(uint8_t exitCode) {
  DosRegisters registers;
  registers.ax = static_cast<uint16_t>(0x4C00 | exitCode);
  DosInterrupt<0x21>(registers);
  __builtin_unreachable();
}

}  // namespace

void PlatformStartup() {
  CtrlBreakInstall();
  ConsoleReset();
  PresenterStart();
}

HostWriteResult HostWriteSome(HostStream stream, const char* data, size_t length) {
  HostWriteResult result;
  if (stream < 0) return result;
  const DosFileResult written = DosWrite(static_cast<uint16_t>(stream), data,
                                         length > 0x8000 ? 0x8000 : static_cast<uint16_t>(length));
  if (written.error == 0) result.count = written.value;
  return result;
}

// Handle 1, which COMMAND.COM may redirect to a file.
HostStream HostStandardOutput() {
  return 1;
}

HostStream HostStandardError() {
  return NoStream;
}

// RZPATCH never writes to its standard handles (the screen is video memory and the report stays
// on it), so RZPATCH >> VBBS.BAS cannot change the source; DOS gives a handle no identity to
// compare short of its own internal file tables.
bool HostStreamIsFile(HostStream, intptr_t) {
  return false;
}

HostText HostProgramName() {
  return HostText{"RZPATCH", 7};
}

HostText HostLineEnd() {
  return HostText{"\r\n", 2};
}

void HostAbandonReplacements() {
  FileReplaceAbandonAll();
}

// The vectors of the run's handlers go back before DOS gets the machine again.
void HostExit(int exitCode) {
  DosHandlersRestore();
  DosTerminate(static_cast<uint8_t>(exitCode & 0xFF));
}
