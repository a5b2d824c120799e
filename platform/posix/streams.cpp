// The standard streams of a POSIX host, for the stream writes and the report on stderr.
#include <errno.h>
#include <unistd.h>

#include <cstring>

#include "platform/process_host.h"

HostWriteResult HostWriteSome(HostStream stream, const char* data, size_t length) {
  const ssize_t written = write(static_cast<int>(stream), data, length);
  HostWriteResult result;
  if (written > 0) result.count = static_cast<size_t>(written);
  result.interrupted = written < 0 && errno == EINTR;
  return result;
}

HostStream HostStandardError() {
  return STDERR_FILENO;
}

HostText HostProgramName() {
  return HostText{program_invocation_short_name, strlen(program_invocation_short_name)};
}

HostText HostLineEnd() {
  return HostText{"\n", 1};
}
