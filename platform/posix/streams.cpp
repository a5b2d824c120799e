// The standard streams of a POSIX host, for the stream writes and the report on stderr.
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/process_host.h"

// Each write is tried once and may take only part of the data, so going on after a short count or
// an interruption is left to the caller.
HostWriteResult HostWriteSome(HostStream stream, const char* data, size_t length) {
  const ssize_t written = write(static_cast<int>(stream), data, length);
  HostWriteResult result;
  if (written > 0) result.Count = static_cast<size_t>(written);
  // errno means something only after a failed write; after a success it may still hold an old
  // EINTR.
  result.Interrupted = written < 0 && errno == EINTR;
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
  // Inode numbers repeat across file systems, so the device must match too; separate opens of one
  // file compare equal.
  return streamStatus.st_dev == fileStatus.st_dev && streamStatus.st_ino == fileStatus.st_ino;
}

HostText HostProgramName() {
  return HostText{program_invocation_short_name, strlen(program_invocation_short_name)};
}

HostText HostLineEnd() {
  return HostText{"\n", 1};
}
