// The one way out of the process, the same on every host: the pending report first, then the
// temporaries, the presenter's last frame, the report once more on stderr, and the exit.
#include <atomic>
#include <csignal>
#include <cstring>

#include "platform/ctrl_break.h"
#include "platform/presenter.h"
#include "platform/process.h"
#include "platform/process_host.h"
#include "platform/runtime_error.h"
#include "platform/stream_write.h"

namespace {

// Lock-free, so a signal handler or the console's control thread may read it.
std::atomic<int> OutputCommitted{0};
// A 386 has no lock-free read-modify-write, but the loads and stores made here are single moves
// there too, and no DOS interrupt handler reads the flag.
#ifndef RZ_HOST_DOS
static_assert(std::atomic<int>::is_always_lock_free);
#endif

// Set once the end is under way: a Ctrl-C in the end's own output goes straight to the exit.
bool Ending = false;

// The standard streams that are a file being read: they get nothing. Set before the end, read by
// the signal handlers' writes too.
volatile sig_atomic_t StreamsTurnedAway = 0;

bool TurnedAway(HostStream stream) {
  const unsigned away = static_cast<unsigned>(StreamsTurnedAway);
  if (away == 0) return false;
  return ((away & ProcessStandardOutput) != 0 && stream == HostStandardOutput()) ||
         ((away & ProcessStandardError) != 0 && stream == HostStandardError());
}

void WriteText(HostStream stream, HostText text) {
  StreamWriteAll(stream, text.chars, text.length);
}

// The report once more on stderr, after the terminal is restored: the last thing shown, and
// what a log of the run keeps.
void RepeatReportOnStandardError() {
  const char* report = RuntimeErrorReport();
  if (report[0] == '\0') return;
  const HostStream errors = HostStandardError();
  WriteText(errors, HostProgramName());
  WriteText(errors, HostText{": ", 2});
  WriteText(errors, HostText{report, strlen(report)});
  WriteText(errors, HostLineEnd());
}

}  // namespace

bool StreamWriteAll(HostStream stream, const char* data, size_t length) {
  if (TurnedAway(stream)) return false;
  while (length > 0) {
    const HostWriteResult result = HostWriteSome(stream, data, length);
    if (result.interrupted) {
      if (CtrlBreakPressed != 0) return false;
      continue;
    }
    if (result.count == 0) return false;
    data += result.count;
    length -= result.count;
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

void ProcessNoteOutputCommitted() {
  OutputCommitted.store(1);
}

bool ProcessOutputCommitted() {
  return OutputCommitted.load() != 0;
}

void ProcessAbandonReplacements() {
  HostAbandonReplacements();
}

void ProcessEnd(int exitCode) {
  if (!Ending) {
    // A pending error reports itself and comes back here with its own code.
    RuntimeErrorCheck();
    Ending = true;
    // Files still open are not flushed; a replacement not yet complete leaves the old file.
    ProcessAbandonReplacements();
    PresenterFinish();
    // Ctrl-C broke the last screen off: the run was broken off too.
    if (CtrlBreakPressed != 0) exitCode = 255;
    RepeatReportOnStandardError();
  }
  HostExit(ProcessOutputCommitted() ? 0 : exitCode & 0xFF);
}
