// The write-everything loop of the standard streams and the presenters.
#include "platform/stream_write.h"

#include "platform/ctrl_break.h"

bool StreamWriteAll(HostStream stream, const char* data, size_t length) {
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
