// The text-file tests' host side on Windows: the handle is a HANDLE.
#include <windows.h>

#include "platform/tests/text_file_fixture.h"

namespace rztest {

long long HostFileSize(intptr_t descriptor) {
  LARGE_INTEGER size;
  return GetFileSizeEx(reinterpret_cast<HANDLE>(descriptor), &size) != 0 ? size.QuadPart : -1;
}

}  // namespace rztest
