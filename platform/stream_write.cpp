// The write-everything loop of the standard streams and the presenters, and the standard
// streams turned away because they are a file of the run.
#include "platform/stream_write.h"

#include <csignal>

#include "platform/ctrl_break.h"
#include "platform/process.h"

namespace {

// The standard streams that are a file being read: they get nothing. Set before the end, read by
// the signal handlers' writes too.
volatile sig_atomic_t StreamsTurnedAway = 0;

bool TurnedAway(HostStream stream) {
  const unsigned away = static_cast<unsigned>(StreamsTurnedAway);
  if (away == 0) return false;
  return ((away & ProcessStandardOutput) != 0 && stream == HostStandardOutput()) ||
         ((away & ProcessStandardError) != 0 && stream == HostStandardError());
}

}  // namespace

bool StreamWriteAll(HostStream stream, const char* data, size_t length) {
  if (TurnedAway(stream)) return false;
  while (length > 0) {
    const HostWriteResult result = HostWriteSome(stream, data, length);
    if (result.Interrupted) {
      if (CtrlBreakPressed != 0) return false;
      continue;
    }
    if (result.Count == 0) return false;
    data += result.Count;
    length -= result.Count;
  }
  return true;
}

unsigned ProcessStreamsOnto(intptr_t fileHandle) {
  unsigned onto = 0;
  if (HostStreamIsFile(HostStandardOutput(), fileHandle)) onto |= ProcessStandardOutput;
  if (HostStreamIsFile(HostStandardError(), fileHandle)) onto |= ProcessStandardError;
  StreamsTurnedAway = static_cast<sig_atomic_t>(static_cast<unsigned>(StreamsTurnedAway) | onto);
  return onto;
}
