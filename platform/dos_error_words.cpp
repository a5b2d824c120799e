// The words for the DOS error numbers that the host tables give (platform/posix/dos_errors.cpp,
// platform/windows/dos_errors.cpp) and that DOS itself returns.
#include "platform/dos_error_words.h"

#include "platform/dos_error_numbers.h"

namespace {

struct DosErrorWordsRow {
  uint16_t Number;
  DosErrorWords Words;
};

// The search goes by number and not by position, so the numbers may have gaps, but each must
// appear once because the first match wins.
constexpr DosErrorWordsRow DosErrorWordsRows[] = {
    {DosFileNotFound, {"no such file", ""}},
    {DosPathNotFound, {"a directory on the way is missing, or a name is too long or loops", ""}},
    {DosTooManyOpenFiles,
     {"too many files are open", "close other programs, or raise the limit, and run it again"}},
    {DosAccessDenied,
     {"access is denied", "check the permissions of the file and of its directory"}},
    {DosInvalidHandle, {"a file was used that is not open", ""}},
    {8, {"there is not enough memory", "close other programs and run it again"}},
    {15, {"there is no such drive", ""}},
    {DosDiskFull,
     {"the disk is full or a file-size limit was reached", "make room and run it again"}},
    {150, {"the disk is write-protected (mounted read-only)", "make it writable and run it again"}},
    {152,
     {"the drive is not ready (its medium or network share is gone)",
      "reconnect it and run it again"}},
    {154, {"the disk reported a data error", "check the disk"}},
};

// Covers the disk faults that have no row of their own, such as 151.
constexpr DosErrorWords DiskFault = {"the disk reported a fault", "check the disk"};
constexpr DosErrorWords OtherFailure = {"the operation failed", ""};

}  // namespace

// Rows are tried before the range, so 150, 152 and 154 keep their specific words. Every number
// gets an answer, and its pointers are to string literals, which stay valid for the whole run and
// need no freeing.
DosErrorWords DosErrorInWords(uint16_t number) {
  for (const DosErrorWordsRow& row : DosErrorWordsRows) {
    if (row.Number == number) return row.Words;
  }
  // The upper bound is exclusive: 161 is still a disk fault, while 162 falls through to the
  // general failure, as does an unlisted low number such as 7.
  if (number >= DosDiskFaultBase && number < DosHardwareFailure) return DiskFault;
  return OtherFailure;
}
