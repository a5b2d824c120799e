// The one way out of the process, the same on every host: the pending error's report first,
// then the temporaries, the presenter's last frame, the report once more on stderr in words (or
// the run's note), and the exit.
#include <cstring>

#include "platform/console_model.h"
#include "platform/ctrl_break.h"
#include "platform/decimal.h"
#include "platform/dos_error_words.h"
#include "platform/file_replace.h"
#include "platform/presenter.h"
#include "platform/process.h"
#include "platform/process_host.h"
#include "platform/runtime_error.h"
#include "platform/stream_write.h"

namespace {

// Set once the end is under way: a Ctrl-C in the end's own output goes straight to the exit.
bool Ending = false;

constexpr size_t ReportCapacity = 400;

// The line last reported, without its line end; its code and what it left.
struct ReportLine {
  char chars[ReportCapacity] = {};
  size_t length = 0;
  uint16_t code = 0;
  RuntimeErrorLeaves leaves;
};

ReportLine Report;

// Room for a directory of the longest path and the words around it; none where nothing goes.
constexpr size_t NoteCapacity = ProcessHasErrorStream ? 4608 : 1;

struct ProcessNoteState {
  char text[NoteCapacity] = {};
  size_t length = 0;
};

ProcessNoteState ProcessNote;

void Append(const char* text) {
  for (; *text != '\0' && Report.length + 1 < ReportCapacity; ++text) {
    Report.chars[Report.length++] = *text;
  }
  Report.chars[Report.length] = '\0';
}

// At least three digits, leading zeros.
void AppendCode(uint16_t code) {
  const DecimalDigits digits = FormatDecimal(code, 3);
  char text[sizeof digits.chars + 1] = {};
  for (int i = 0; i < digits.length; ++i) text[i] = digits.chars[i];
  Append(text);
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

// Out of line, so that the test for a pending error, made by every console operation, stays
// a few instructions.
[[gnu::noinline]] void ReportAndEnd() {
  const uint16_t code = RuntimeErrorCode();
  const char* place = RuntimeErrorPlace();
  Report.code = code;
  Report.leaves = RuntimeErrorLeft();
  // Cleared first: the report's own writes and ProcessEnd test for it again.
  RuntimeErrorClear();
  // Nobody sees the report while a half-written file of the run is still there.
  ProcessAbandonReplacements();
  Report.length = 0;
  Append("Runtime error ");
  AppendCode(code);
  Append(" at ");
  Append(place);
  Append(".");
  for (size_t i = 0; i < Report.length; ++i) {
    ConsoleWriteCharRaw(static_cast<unsigned char>(Report.chars[i]));
  }
  ConsoleWriteLineEndRaw();
  ProcessEnd(code);
}

}  // namespace

void RuntimeErrorCheck() {
  if (RuntimeErrorPending()) ReportAndEnd();
}

const char* RuntimeErrorReport() {
  return Report.chars;
}

uint16_t RuntimeErrorReportedCode() {
  return Report.length > 0 ? Report.code : 0;
}

RuntimeErrorLeaves RuntimeErrorReportedLeaves() {
  return Report.leaves;
}

void ProcessNoteAdd(const char* text) {
  if constexpr (ProcessHasErrorStream) {
    for (; *text != '\0' && ProcessNote.length + 1 < NoteCapacity; ++text) {
      ProcessNote.text[ProcessNote.length++] = *text;
    }
  }
}

void ProcessAbandonReplacements() {
  FileReplaceAbandonAll();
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
