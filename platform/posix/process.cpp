// Start-up and the host calls of the process end on a POSIX host.
#include "platform/process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>

#include "platform/console.h"
#include "platform/ctrl_break.h"
#include "platform/posix/file_replace.h"
#include "platform/posix/signals.h"
#include "platform/posix/terminal_restore.h"
#include "platform/presenter.h"
#include "platform/process_host.h"

namespace {

// A file half written must not stay behind, and the terminal must be usable again, before the
// signal's own default action ends us. Once the new file is in place the run is done: 0.
void OnEndingSignal(int signalNumber) {
  FileReplaceAbandonAll();
  PresenterRestoreFromSignal();
  if (ProcessOutputCommitted()) _exit(0);
  SignalEndAsDefault(signalNumber);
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

struct CurrentDirectoryState {
  char path[PATH_MAX] = {};
};

CurrentDirectoryState CurrentDirectory;

}  // namespace

void PlatformStartup() {
  OpenMissingStandardStreams();
  CtrlBreakInstall();
  SignalIgnore(SIGPIPE);
  // A file-size limit is then a failed write, reported like a full disk.
  SignalIgnore(SIGXFSZ);
  ConsoleReset();
  PresenterStart();
  SignalCatchEnding(OnEndingSignal);
}

HostWriteResult HostWriteSome(HostStream stream, const char* data, size_t length) {
  const ssize_t written = write(static_cast<int>(stream), data, length);
  HostWriteResult result;
  if (written > 0) result.count = static_cast<size_t>(written);
  result.interrupted = written < 0 && errno == EINTR;
  return result;
}

HostStream HostStandardOutput() {
  return STDOUT_FILENO;
}

HostStream HostStandardError() {
  return STDERR_FILENO;
}

bool HostStreamIsFile(HostStream stream, intptr_t fileHandle) {
  struct stat streamStatus;
  struct stat fileStatus;
  if (fstat(static_cast<int>(stream), &streamStatus) != 0) return false;
  if (fstat(static_cast<int>(fileHandle), &fileStatus) != 0) return false;
  return streamStatus.st_dev == fileStatus.st_dev && streamStatus.st_ino == fileStatus.st_ino;
}

HostText HostProgramName() {
  return HostText{program_invocation_short_name, strlen(program_invocation_short_name)};
}

const char* ProcessCurrentDirectory() {
  if (getcwd(CurrentDirectory.path, sizeof CurrentDirectory.path) == nullptr) return "";
  return CurrentDirectory.path;
}

HostText HostLineEnd() {
  return HostText{"\n", 1};
}

void HostAbandonReplacements() {
  FileReplaceAbandonAll();
}

void HostExit(int exitCode) {
  _exit(exitCode);
}
