// The standard streams of DOS: handles of int 21h. Standard error is the screen itself on DOS
// (COMMAND.COM cannot redirect it), and the report is on that screen already: it has no stream
// of its own to be repeated on.
#include "platform/dos/dos_file.h"
#include "platform/process_host.h"

namespace {
constexpr HostStream NoStream = -1;
}

HostWriteResult HostWriteSome(HostStream stream, const char* data, size_t length) {
  HostWriteResult result;
  if (stream < 0) return result;
  const DosFileResult written = DosWrite(static_cast<uint16_t>(stream), data,
                                         length > 0x8000 ? 0x8000 : static_cast<uint16_t>(length));
  if (written.Error == 0) result.Count = written.Value;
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
