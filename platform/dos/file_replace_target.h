#pragma once
// The target of a replacement on DOS.
#include <cstdint>

// name: the DOS name as given. scratch: room the commit reads the new file back into (the text
// file's buffer, flushed by then).
struct FileReplaceTarget {
  const char* name = nullptr;
  unsigned char* scratch = nullptr;
  uint16_t scratchSize = 0;
};
