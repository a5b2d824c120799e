#pragma once
// Writing all of a buffer to a host stream (stdout, stderr, a console).
#include <cstddef>

#include "platform/process_host.h"

// Writes every byte unless the stream takes no more or Ctrl-C breaks a blocked write off (a
// stuck pipe or terminal); true when everything went out. After a Ctrl-C the caller's next
// Ctrl-Break test ends the run; the loop itself never ends the process, so a presenter may use
// it while its own buffer is half sent.
bool StreamWriteAll(HostStream stream, const char* data, size_t length);
