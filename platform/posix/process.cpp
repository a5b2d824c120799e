// Start-up and the one way out of the process.
#include "platform/process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "platform/console.h"
#include "platform/ctrl_break.h"
#include "platform/posix/file_replace.h"
#include "platform/posix/signals.h"
#include "platform/posix/terminal_restore.h"
#include "platform/presenter.h"
#include "platform/runtime_error.h"

namespace {

constexpr int EndingSignals[] = {SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGABRT, SIGBUS, SIGFPE};

volatile sig_atomic_t OutputCommitted = 0;

// A file half written must not stay behind, and the terminal must be usable again, before the
// signal's own default action ends us.
void OnEndingSignal(int signalNumber) {
  FileReplaceAbandonAll();
  PresenterRestoreFromSignal();
  if (OutputCommitted != 0) _exit(0);
  SignalDefault(signalNumber);
  raise(signalNumber);
}

// Started with 0, 1 or 2 closed, the first file opened would take that number, and the screen
// or the error report would be written into it.
void OpenMissingStandardStreams() {
  for (int descriptor = 0; descriptor <= 2; ++descriptor) {
    if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = open("/dev/null", O_RDWR);
    if (opened >= 0 && opened != descriptor) {
      dup2(opened, descriptor);
      close(opened);
    }
  }
}

void WriteToStandardError(const char* data, size_t length) {
  while (length > 0) {
    const ssize_t written = write(STDERR_FILENO, data, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    data += written;
    length -= static_cast<size_t>(written);
  }
}

// The report once more on stderr, after the terminal is restored: the last thing shown, and
// what a log of the run keeps.
void RepeatReportOnStandardError() {
  const char* report = RuntimeErrorReport();
  if (report[0] == '\0') return;
  const char* program = program_invocation_short_name;
  WriteToStandardError(program, strlen(program));
  WriteToStandardError(": ", 2);
  WriteToStandardError(report, strlen(report));
  WriteToStandardError("\n", 1);
}

}  // namespace

void PlatformStartup() {
  OpenMissingStandardStreams();
  CtrlBreakInstall();
  SignalIgnore(SIGPIPE);
  // A file-size limit is then a failed write, reported like a full disk.
  SignalIgnore(SIGXFSZ);
  ConsoleReset();
  PresenterStart();
  for (int signalNumber : EndingSignals)
    SignalCatch(signalNumber, OnEndingSignal, SignalMode::Ending);
}

void ProcessNoteOutputCommitted() {
  OutputCommitted = 1;
}

void ProcessEnd(int exitCode) {
  RuntimeErrorCheck();
  if (OutputCommitted != 0) exitCode = 0;
  // Files still open are not flushed; a replacement not yet complete leaves the old file.
  FileReplaceAbandonAll();
  PresenterFinish();
  RepeatReportOnStandardError();
  _exit(exitCode & 0xFF);
}
