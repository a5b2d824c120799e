// The DOS error numbers the runtime error report shows for host failures.
#include "platform/posix/dos_errors.h"

#include <cerrno>
#include <cstdint>

#include "platform/dos_error_numbers.h"

namespace {

struct DosErrorRow {
  int HostErrno;
  uint16_t DosError;
};

constexpr DosErrorRow DosErrorRows[] = {
    {ENOENT, 2},  // file not found
    // path not found: a directory of the path is missing or not a directory, or the name is bad
    {ENOTDIR, 3},
    {ENAMETOOLONG, 3},
    {ELOOP, 3},
    // too many open files, in the process or in the system
    {EMFILE, 4},
    {ENFILE, 4},
    // access denied: permissions, a directory in the way, a running program, a name taken
    {EACCES, 5},
    {EPERM, 5},
    {EISDIR, 5},
    {ETXTBSY, 5},
    {EEXIST, 5},
    {EBADF, 6},   // invalid handle
    {ENOMEM, 8},  // not enough memory
    // disk full: the write was not completed
    {ENOSPC, 101},
    {EDQUOT, 101},
    {EFBIG, 101},
    {EROFS, 150},  // write-protected disk
    // drive not ready: the medium or the remote file system is gone
    {ENXIO, 152},
    {ENODEV, 152},
    {ENOMEDIUM, 152},
    {ENOTCONN, 152},
    {ESTALE, 152},
    {EIO, 154},  // data error
};

}  // namespace

// Anything not in the table is a hardware failure (162).
uint16_t DosErrorFromErrno(int hostErrno) {
  for (const DosErrorRow& row : DosErrorRows) {
    if (row.HostErrno == hostErrno) return row.DosError;
  }
  return DosHardwareFailure;
}
