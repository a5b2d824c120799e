// The text-file tests' host side on POSIX: the handle is a file descriptor.
#include <sys/stat.h>
#include <unistd.h>

#include "platform/tests/text_file_fixture.h"

namespace rztest {

long long HostFileSize(intptr_t descriptor) {
  struct stat status {};
  return fstat(static_cast<int>(descriptor), &status) == 0 ? status.st_size : -1;
}

}  // namespace rztest
