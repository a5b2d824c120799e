// The host's steps of the start and the end on a POSIX host, and its ending signals.
#include "platform/process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <climits>

#include "platform/file_replace.h"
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
  char Path[PATH_MAX] = {};
};

CurrentDirectoryState CurrentDirectory;

}  // namespace

void HostStartupFirst() {
  OpenMissingStandardStreams();
  SignalIgnore(SIGPIPE);
  // A file-size limit is then a failed write, reported like a full disk.
  SignalIgnore(SIGXFSZ);
}

void HostStartupLast() {
  SignalCatchEnding(OnEndingSignal);
}

void HostExit(int exitCode) {
  _exit(exitCode);
}

const char* ProcessCurrentDirectory() {
  if (getcwd(CurrentDirectory.Path, sizeof CurrentDirectory.Path) == nullptr) return "";
  return CurrentDirectory.Path;
}
