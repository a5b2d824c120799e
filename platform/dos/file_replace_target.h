#pragma once
// The target of a replacement on DOS.
#include <cstdint>

// name: the DOS name as given. scratch: room the commit reads the new file back into (the text
// file's buffer, flushed by then).
struct FileReplaceTarget {
  const char* Name = nullptr;
  unsigned char* Scratch = nullptr;
  uint16_t ScratchSize = 0;
};
