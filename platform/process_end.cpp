// The one way out of the process, the same on every host: the pending error's report first,
// then the temporaries, the presenter's last frame, the report once more on stderr, and the
// exit.
#include <cstring>

#include "platform/console_model.h"
#include "platform/ctrl_break.h"
#include "platform/decimal.h"
#include "platform/presenter.h"
#include "platform/process.h"
#include "platform/process_host.h"
#include "platform/runtime_error.h"
#include "platform/stream_write.h"

namespace {

// Set once the end is under way: a Ctrl-C in the end's own output goes straight to the exit.
bool Ending = false;

constexpr size_t ReportCapacity = 400;

// The line last reported, without its line end.
struct ReportLine {
  char chars[ReportCapacity] = {};
  size_t length = 0;
};

ReportLine Report;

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

// Out of line, so that the test for a pending error, made by every console operation, stays
// a few instructions.
[[gnu::noinline]] void ReportAndEnd() {
  const uint16_t code = RuntimeErrorCode();
  const char* place = RuntimeErrorPlace();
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
    RepeatReportOnStandardError();
  }
  HostExit(ProcessOutputCommitted() ? 0 : exitCode & 0xFF);
}
