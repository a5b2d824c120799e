// The words for the DOS error numbers that the host tables give (platform/posix/dos_errors.cpp,
// platform/windows/dos_errors.cpp) and that DOS itself returns.
#include "platform/dos_error_words.h"

namespace {

struct DosErrorWordsRow {
  uint16_t Number;
  DosErrorWords Words;
};

constexpr DosErrorWordsRow DosErrorWordsRows[] = {
    {2, {"no such file", ""}},
    {3, {"a directory on the way is missing, or a name is too long or loops", ""}},
    {4, {"too many files are open", "close other programs, or raise the limit, and run it again"}},
    {5, {"access is denied", "check the permissions of the file and of its directory"}},
    {6, {"a file was used that is not open", ""}},
    {8, {"there is not enough memory", "close other programs and run it again"}},
    {15, {"there is no such drive", ""}},
    {101, {"the disk is full or a file-size limit was reached", "make room and run it again"}},
    {150, {"the disk is write-protected (mounted read-only)", "make it writable and run it again"}},
    {152,
     {"the drive is not ready (its medium or network share is gone)",
      "reconnect it and run it again"}},
    {154, {"the disk reported a data error", "check the disk"}},
};

constexpr DosErrorWords DiskFault = {"the disk reported a fault", "check the disk"};
constexpr DosErrorWords OtherFailure = {"the operation failed", ""};

// DOS's disk faults are 150 plus the fault's number.
constexpr uint16_t FirstDiskFault = 150;
constexpr uint16_t LastDiskFault = 162;

}  // namespace

DosErrorWords DosErrorInWords(uint16_t number) {
  for (const DosErrorWordsRow& row : DosErrorWordsRows) {
    if (row.Number == number) return row.Words;
  }
  if (number >= FirstDiskFault && number < LastDiskFault) return DiskFault;
  return OtherFailure;
}
