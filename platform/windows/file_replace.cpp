// Replacing a file on Windows: CreateFileW with CREATE_NEW under a random name, the deletion
// mark of FileDispositionInfo while it is written, FlushFileBuffers, and a rename by handle
// (FileRenameInfo) over the target.
#include "platform/file_replace.h"

#include <windows.h>
// After windows.h: RtlGenRandom.
#include <ntsecapi.h>

#include <cstddef>
#include <cstdint>

#include "platform/ctrl_break.h"
#include "platform/decimal.h"
#include "platform/dos_error_numbers.h"
#include "platform/process.h"
#include "platform/windows/dos_errors.h"
#include "platform/windows/file_replace_target.h"
#include "platform/windows/reader_bound.h"
#include "platform/windows/rename_info.h"
#include "platform/windows/replace_slots.h"

namespace {

constexpr int MaxNameTries = 16;

struct FileReplaceState {
  // FILE_RENAME_INFO with room for a whole path.
  alignas(FILE_RENAME_INFO) unsigned char Rename[sizeof(FILE_RENAME_INFO) +
                                                 PathCapacity * sizeof(WCHAR)] = {};
};

FileReplaceState FileReplace;

uint16_t LastDosError() {
  return DosErrorFromWin32(GetLastError());
}

bool Append(WCHAR* out, DWORD& used, const WCHAR* text, DWORD length) {
  for (DWORD i = 0; i < length; ++i) {
    if (used + 1 >= PathCapacity) return false;
    out[used++] = text[i];
  }
  out[used] = L'\0';
  return true;
}

bool Append(WCHAR* out, DWORD& used, const WCHAR* text) {
  DWORD length = 0;
  while (text[length] != L'\0') ++length;
  return Append(out, used, text, length);
}

bool AppendNumber(WCHAR* out, DWORD& used, int32_t value) {
  const DecimalDigits digits = FormatDecimal(value);
  WCHAR wide[sizeof digits.Chars];
  for (uint8_t i = 0; i < digits.Length; ++i) wide[i] = static_cast<WCHAR>(digits.Chars[i]);
  return Append(out, used, wide, digits.Length);
}

// Length of the directory part of path, its last separator included; 0 for a bare name.
DWORD DirectoryLength(const WCHAR* path) {
  DWORD length = 0;
  for (DWORD i = 0; path[i] != L'\0'; ++i) {
    if (path[i] == L'\\' || path[i] == L'/' || path[i] == L':') length = i + 1;
  }
  return length;
}

// ".<target>.<process>.<16 random hex digits>.tmp" beside the target: nobody can lay a file in
// its way beforehand.
bool RandomName(ReplaceSlot& slot) {
  unsigned char noise[8] = {};
  if (RtlGenRandom(noise, sizeof noise) == FALSE) return false;
  const DWORD directoryLength = DirectoryLength(slot.Target);
  DWORD used = 0;
  slot.Temporary[0] = L'\0';
  bool fits = Append(slot.Temporary, used, slot.Target, directoryLength) &&
              Append(slot.Temporary, used, L".") &&
              Append(slot.Temporary, used, slot.Target + directoryLength) &&
              Append(slot.Temporary, used, L".") &&
              AppendNumber(slot.Temporary, used, static_cast<int32_t>(GetCurrentProcessId())) &&
              Append(slot.Temporary, used, L".");
  static constexpr WCHAR Hex[] = L"0123456789abcdef";
  for (const unsigned char byte : noise) {
    const WCHAR pair[2] = {Hex[byte >> 4], Hex[byte & 15]};
    fits = fits && Append(slot.Temporary, used, pair, 2);
  }
  return fits && Append(slot.Temporary, used, L".tmp");
}

bool MarkForDeletion(HANDLE handle, bool deleted) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = deleted ? TRUE : FALSE;
  return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                    sizeof disposition) != 0;
}

// Renames the open file over the target by its handle; the target's attributes kept.
bool RenameOverTarget(ReplaceSlot& slot) {
  const DWORD size = FileRenameInfoFill(FileReplace.Rename, sizeof FileReplace.Rename, slot.Target);
  if (size == 0) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  return SetFileInformationByHandle(slot.Handle, FileRenameInfo, FileReplace.Rename, size) != 0;
}

}  // namespace

// The structure holds room for one character of the name, its terminator's.
DWORD FileRenameInfoSize(DWORD nameLength) {
  return static_cast<DWORD>(sizeof(FILE_RENAME_INFO) + nameLength * sizeof(WCHAR));
}

DWORD FileRenameInfoFill(unsigned char* buffer, size_t capacity, const WCHAR* target) {
  DWORD length = 0;
  while (target[length] != L'\0') ++length;
  const DWORD size = FileRenameInfoSize(length);
  if (size > capacity) return 0;
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer);
  info->ReplaceIfExists = TRUE;
  info->RootDirectory = nullptr;
  info->FileNameLength = length * static_cast<DWORD>(sizeof(WCHAR));
  for (DWORD i = 0; i <= length; ++i) info->FileName[i] = target[i];
  return size;
}

uint16_t FileReplaceBegin(const FileReplaceTarget& target, intptr_t* handleOut, int* slotOut) {
  *slotOut = -1;
  int index = 0;
  while (index < ReplaceSlotCount &&
         (ReplaceSlots.Slots[index].Used || ReplaceSlots.Slots[index].Pending != 0)) {
    ++index;
  }
  if (index == ReplaceSlotCount) return DosTooManyOpenFiles;
  ReplaceSlot& slot = ReplaceSlots.Slots[index];
  DWORD used = 0;
  slot.Target[0] = L'\0';
  if (!Append(slot.Target, used, target.Path)) return DosPathNotFound;
  slot.Attributes = target.Attributes;
  // Its readers bounded from the first moment: no wider ACL ever holds a byte of the source.
  SECURITY_ATTRIBUTES* security = nullptr;
  if (!ReaderBoundAttributes(target.Source, &security)) return LastDosError();
  for (int tries = 0; tries < MaxNameTries; ++tries) {
    if (!RandomName(slot)) return DosPathNotFound;
    InterlockedExchange(&slot.Pending, 1);
    // Shared for deletion, so that the console's close event can remove it while it is open.
    HANDLE handle = CreateFileW(slot.Temporary, GENERIC_WRITE | DELETE, FILE_SHARE_DELETE, security,
                                CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    CtrlBreakCheck();
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      InterlockedExchange(&slot.Pending, 0);
      if (error == ERROR_FILE_EXISTS) continue;
      return error == ERROR_FILE_NOT_FOUND ? DosPathNotFound : DosErrorFromWin32(error);
    }
    // Where the mark is refused, the name stays pending and any end but a kill removes it.
    if (MarkForDeletion(handle, true)) InterlockedExchange(&slot.Pending, 0);
    slot.Handle = handle;
    slot.Used = true;
    *slotOut = index;
    *handleOut = reinterpret_cast<intptr_t>(handle);
    return 0;
  }
  return DosAccessDenied;
}

// Windows writes need no bookkeeping: the flush at the commit is the one step.
void FileReplaceWritten(int slot, const unsigned char* bytes, size_t count) {
  (void)slot;
  (void)bytes;
  (void)count;
}

FileReplaceResult FileReplaceCommit(int index) {
  FileReplaceResult result;
  if (index < 0 || index >= ReplaceSlotCount || !ReplaceSlots.Slots[index].Used) {
    result.Error = DosErrorFromWin32(ERROR_INVALID_HANDLE);
    return result;
  }
  ReplaceSlot& slot = ReplaceSlots.Slots[index];
  // The new text must be on the disk before its name replaces the old file's.
  uint16_t failure = 0;
  if (FlushFileBuffers(slot.Handle) == 0) failure = LastDosError();
  // Without the mark from here on, the name is removed by hand on any failure or end.
  InterlockedExchange(&slot.Pending, 1);
  if (failure == 0 && !MarkForDeletion(slot.Handle, false)) failure = LastDosError();
  if (failure == 0 && !RenameOverTarget(slot)) failure = LastDosError();
  if (failure != 0) {
    MarkForDeletion(slot.Handle, true);
    ReplaceSlotRelease(slot);
    result.Error = failure;
    return result;
  }
  InterlockedExchange(&slot.Pending, 0);
  result.InPlace = true;
  // The rename's own record on the disk; then the old file's attributes, as DOS kept them.
  if (FlushFileBuffers(slot.Handle) == 0) result.Error = LastDosError();
  if (CloseHandle(slot.Handle) == 0 && result.Error == 0) result.Error = LastDosError();
  slot.Handle = INVALID_HANDLE_VALUE;
  if (slot.Attributes != INVALID_FILE_ATTRIBUTES) {
    SetFileAttributesW(slot.Target, slot.Attributes);
  }
  slot.Used = false;
  if (result.Error == 0) ProcessNoteOutputCommitted();
  CtrlBreakCheck();
  return result;
}
