// The DOS error numbers the runtime error report shows for Windows failures. Windows kept the
// DOS numbers for the common ones; its disk faults 19-31 are DOS's critical errors 0-12, which
// the report shows as 150-162.
#include "platform/windows/dos_errors.h"

#include <windows.h>

#include "platform/dos_error_numbers.h"

namespace {

struct DosErrorRow {
  DWORD Win32Error;
  uint16_t DosError;
};

constexpr DWORD FirstDiskFault = ERROR_WRITE_PROTECT;  // 19, DOS critical error 0
constexpr DWORD LastDiskFault = ERROR_GEN_FAILURE;     // 31, DOS critical error 12

constexpr DosErrorRow DosErrorRows[] = {
    // the same numbers as DOS
    {ERROR_FILE_NOT_FOUND, 2},
    {ERROR_PATH_NOT_FOUND, 3},
    {ERROR_TOO_MANY_OPEN_FILES, 4},
    {ERROR_ACCESS_DENIED, 5},
    {ERROR_INVALID_HANDLE, 6},
    {ERROR_NOT_ENOUGH_MEMORY, 8},
    {ERROR_INVALID_DRIVE, 15},
    {ERROR_OUTOFMEMORY, 8},
    // path not found: a bad name or a directory of the path that is none
    {ERROR_INVALID_NAME, 3},
    {ERROR_BAD_PATHNAME, 3},
    {ERROR_FILENAME_EXCED_RANGE, 3},
    {ERROR_DIRECTORY, 3},
    {ERROR_BAD_NETPATH, 3},
    {ERROR_BAD_NET_NAME, 3},
    {ERROR_CANT_RESOLVE_FILENAME, 3},  // a loop of links
    // access denied: a file in use, locked, a name taken
    {ERROR_SHARING_VIOLATION, 5},
    {ERROR_LOCK_VIOLATION, 5},
    {ERROR_FILE_EXISTS, 5},
    {ERROR_ALREADY_EXISTS, 5},
    {ERROR_CANT_ACCESS_FILE, 5},
    {ERROR_DELETE_PENDING, 5},
    // disk full: the write was not completed
    {ERROR_HANDLE_DISK_FULL, 101},
    {ERROR_DISK_FULL, 101},
    {ERROR_FILE_TOO_LARGE, 101},
    // drive not ready: the medium or the network share is gone
    {ERROR_UNEXP_NET_ERR, 152},
    {ERROR_NETNAME_DELETED, 152},
    {ERROR_DEV_NOT_EXIST, 152},
    {ERROR_FILE_INVALID, 152},
    {ERROR_NO_MEDIA_IN_DRIVE, 152},
    {ERROR_IO_DEVICE, 154},  // data error
};

}  // namespace

// Anything else is a hardware failure (162).
uint16_t DosErrorFromWin32(unsigned long win32Error) {
  if (win32Error >= FirstDiskFault && win32Error <= LastDiskFault) {
    return static_cast<uint16_t>(DosDiskFaultBase + (win32Error - FirstDiskFault));
  }
  for (const DosErrorRow& row : DosErrorRows) {
    if (row.Win32Error == win32Error) return row.DosError;
  }
  return DosHardwareFailure;
}
