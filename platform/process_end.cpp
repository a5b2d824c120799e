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
  char Chars[ReportCapacity] = {};
  size_t Length = 0;
  uint16_t Code = 0;
  RuntimeErrorLeaves Leaves;
};

ReportLine Report;

// Room for a directory of the longest path and the words around it; none where nothing goes.
constexpr size_t NoteCapacity = ProcessHasErrorStream ? 4608 : 1;

struct ProcessNoteState {
  char Text[NoteCapacity] = {};
  size_t Length = 0;
};

ProcessNoteState ProcessNote;

void Append(const char* text) {
  for (; *text != '\0' && Report.Length + 1 < ReportCapacity; ++text) {
    Report.Chars[Report.Length++] = *text;
  }
  Report.Chars[Report.Length] = '\0';
}

// At least three digits, leading zeros.
void AppendCode(uint16_t code) {
  const DecimalDigits digits = FormatDecimal(code, 3);
  char text[sizeof digits.Chars + 1] = {};
  for (int i = 0; i < digits.Length; ++i) text[i] = digits.Chars[i];
  Append(text);
}

void WriteText(HostStream stream, HostText text) {
  StreamWriteAll(stream, text.Chars, text.Length);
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
  Write(errors, words.Happened);
  const RuntimeErrorLeaves leaves = RuntimeErrorReportedLeaves();
  if (leaves.File == nullptr) {
    Write(errors, "; no file was changed");
  } else {
    Write(errors, "; ");
    Write(errors, leaves.File);
    Write(errors, leaves.Replaced
                      ? " is the new file, but its new name may not yet be safe from a power loss"
                      : " is as it was");
  }
  if (words.Remedy[0] != '\0') {
    Write(errors, "; ");
    Write(errors, words.Remedy);
  }
  Write(errors, ".");
}

// The report once more on stderr, in words, after the terminal is restored: the last thing
// shown, and what a log of the run keeps. Without a report, the run's note.
void WriteLineOnStandardError() {
  if constexpr (!ProcessHasErrorStream) return;
  const char* report = RuntimeErrorReport();
  if (report[0] == '\0' && ProcessNote.Length == 0) return;
  const HostStream errors = HostStandardError();
  WriteText(errors, HostProgramName());
  Write(errors, ": ");
  if (report[0] != '\0') {
    WriteReportInWords(errors, report);
  } else {
    WriteText(errors, HostText{ProcessNote.Text, ProcessNote.Length});
  }
  WriteText(errors, HostLineEnd());
}

// Out of line, so that the test for a pending error, made by every console operation, stays
// a few instructions.
[[gnu::noinline]] void ReportAndEnd() {
  const uint16_t code = RuntimeErrorCode();
  const char* place = RuntimeErrorPlace();
  Report.Code = code;
  Report.Leaves = RuntimeErrorLeft();
  // Cleared first: the report's own writes and ProcessEnd test for it again.
  RuntimeErrorClear();
  // Nobody sees the report while a half-written file of the run is still there.
  ProcessAbandonReplacements();
  Report.Length = 0;
  Append("Runtime error ");
  AppendCode(code);
  Append(" at ");
  Append(place);
  Append(".");
  for (size_t i = 0; i < Report.Length; ++i) {
    ConsoleWriteCharRaw(static_cast<unsigned char>(Report.Chars[i]));
  }
  ConsoleWriteLineEndRaw();
  ProcessEnd(code);
}

}  // namespace

void RuntimeErrorCheck() {
  if (RuntimeErrorPending()) ReportAndEnd();
}

const char* RuntimeErrorReport() {
  return Report.Chars;
}

uint16_t RuntimeErrorReportedCode() {
  return Report.Length > 0 ? Report.Code : 0;
}

RuntimeErrorLeaves RuntimeErrorReportedLeaves() {
  return Report.Leaves;
}

void ProcessNoteAdd(const char* text) {
  if constexpr (ProcessHasErrorStream) {
    for (; *text != '\0' && ProcessNote.Length + 1 < NoteCapacity; ++text) {
      ProcessNote.Text[ProcessNote.Length++] = *text;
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
