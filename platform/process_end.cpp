// The one way out of the process, the same on every host: the pending report first, then the
// temporaries, the presenter's last frame, the report once more on stderr in words (or the
// run's note), and the exit.
#include <atomic>
#include <csignal>
#include <cstring>

#include "platform/ctrl_break.h"
#include "platform/dos_error_words.h"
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

// Room for a directory of the longest path and the words around it; none where nothing goes.
constexpr size_t NoteCapacity = ProcessHasErrorStream ? 4608 : 1;

struct ProcessNoteState {
  char text[NoteCapacity] = {};
  size_t length = 0;
};

ProcessNoteState ProcessNote;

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

void Write(HostStream stream, const char* text) {
  WriteText(stream, HostText{text, strlen(text)});
}

// The screen's report, its "." turned into what happened, what became of the file being
// replaced and what to do.
void WriteReportInWords(HostStream errors, const char* report) {
  size_t length = strlen(report);
  if (length > 0 && report[length - 1] == '.') --length;
  WriteText(errors, HostText{report, length});
  const DosErrorWords words = DosErrorInWords(RuntimeErrorReportedCode());
  Write(errors, ": ");
  Write(errors, words.happened);
  const RuntimeErrorLeaves leaves = RuntimeErrorReportedLeaves();
  if (leaves.file == nullptr) {
    Write(errors, "; no file was changed");
  } else {
    Write(errors, "; ");
    Write(errors, leaves.file);
    Write(errors, leaves.replaced
                      ? " is the new file, but its new name may not yet be safe from a power loss"
                      : " is as it was");
  }
  if (words.remedy[0] != '\0') {
    Write(errors, "; ");
    Write(errors, words.remedy);
  }
  Write(errors, ".");
}

// The report once more on stderr, in words, after the terminal is restored: the last thing
// shown, and what a log of the run keeps. Without a report, the run's note.
void WriteLineOnStandardError() {
  if constexpr (!ProcessHasErrorStream) return;
  const char* report = RuntimeErrorReport();
  if (report[0] == '\0' && ProcessNote.length == 0) return;
  const HostStream errors = HostStandardError();
  WriteText(errors, HostProgramName());
  Write(errors, ": ");
  if (report[0] != '\0') {
    WriteReportInWords(errors, report);
  } else {
    WriteText(errors, HostText{ProcessNote.text, ProcessNote.length});
  }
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

void ProcessNoteAdd(const char* text) {
  if constexpr (ProcessHasErrorStream) {
    for (; *text != '\0' && ProcessNote.length + 1 < NoteCapacity; ++text) {
      ProcessNote.text[ProcessNote.length++] = *text;
    }
  }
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
    WriteLineOnStandardError();
  }
  HostExit(ProcessOutputCommitted() ? 0 : exitCode & 0xFF);
}
