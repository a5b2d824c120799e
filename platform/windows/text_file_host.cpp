// The DOS text files' host calls on Windows. Names are found regardless of case by Windows
// itself. A disk file being created is never overwritten in place: the new text goes to a
// temporary file beside the real target (links followed, also to a target that is missing), is
// flushed to the disk, and replaces
// the target only at a close without error; on every other end the temporary is removed and
// the target stays as it was. A target that is no disk file (a device such as NUL) is written
// directly.
#include "platform/text_file_host.h"

#include <windows.h>
#include <winioctl.h>

#include <cstdint>

#include "platform/ctrl_break.h"
#include "platform/dos_error_numbers.h"
#include "platform/windows/dos_errors.h"
#include "platform/windows/file_replace.h"
#include "platform/windows/link_target.h"

namespace {

constexpr DWORD PathCapacity = 2048;
constexpr int MaxFilesOpenForReading = 8;
constexpr int MaxReplacements = 4;
constexpr int MaxNameTries = 100;
constexpr int MaxLinkHops = 32;

// A file open for reading, known by its identity on disk; file is only compared, never used.
struct OpenForReading {
  const TextFile* file = nullptr;
  DWORD volume = 0;
  DWORD indexHigh = 0;
  DWORD indexLow = 0;
};

struct Replacement {
  const TextFile* file = nullptr;
  // Set while the temporary may exist, so that any end removes exactly what is there. Read by
  // the console's control thread when the window closes.
  volatile LONG pending = 0;
  bool keepAttributes = false;
  DWORD attributes = 0;
  WCHAR temporary[PathCapacity] = {};
  WCHAR target[PathCapacity] = {};
};

struct WindowsFilesState {
  OpenForReading reading[MaxFilesOpenForReading];
  Replacement replacements[MaxReplacements];
  unsigned long serial = 0;
  WCHAR name[PathCapacity] = {};
  WCHAR target[PathCapacity] = {};
  WCHAR hop[PathCapacity] = {};
  unsigned char reparse[MAXIMUM_REPARSE_DATA_BUFFER_SIZE] = {};
};

WindowsFilesState WindowsFiles;

HANDLE HandleOf(const TextFile& file) {
  return reinterpret_cast<HANDLE>(file.descriptor);
}

void SetHandle(TextFile& file, HANDLE handle) {
  file.descriptor = reinterpret_cast<intptr_t>(handle);
}

uint16_t LastDosError() {
  return DosErrorFromWin32(GetLastError());
}

// The program's names are plain ASCII; anything longer than a path is refused.
bool Widen(const char* name, WCHAR* out) {
  const int length = MultiByteToWideChar(CP_ACP, 0, name, -1, out, static_cast<int>(PathCapacity));
  return length > 0;
}

// Looks at what a name reaches without opening it for data (a FIFO would wait for a writer).
HANDLE OpenForLooking(const WCHAR* path) {
  return CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool IsDiskFile(HANDLE handle, BY_HANDLE_FILE_INFORMATION& info) {
  return GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info) != 0 &&
         (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

void NoteOpenForReading(const TextFile& file, const BY_HANDLE_FILE_INFORMATION& info) {
  for (OpenForReading& entry : WindowsFiles.reading) {
    if (entry.file != nullptr) continue;
    entry =
        OpenForReading{&file, info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
    return;
  }
}

bool IsOpenForReading(const BY_HANDLE_FILE_INFORMATION& info) {
  for (const OpenForReading& entry : WindowsFiles.reading) {
    if (entry.file != nullptr && entry.volume == info.dwVolumeSerialNumber &&
        entry.indexHigh == info.nFileIndexHigh && entry.indexLow == info.nFileIndexLow) {
      return true;
    }
  }
  return false;
}

Replacement* ReplacementOf(const TextFile& file) {
  for (Replacement& slot : WindowsFiles.replacements) {
    if (slot.file == &file) return &slot;
  }
  return nullptr;
}

void Remove(Replacement& slot) {
  if (InterlockedExchange(&slot.pending, 0) != 0) DeleteFileW(slot.temporary);
  slot.file = nullptr;
}

bool Append(WCHAR* out, DWORD& used, const WCHAR* text) {
  for (; *text != L'\0'; ++text) {
    if (used + 1 >= PathCapacity) return false;
    out[used++] = *text;
  }
  out[used] = L'\0';
  return true;
}

bool AppendNumber(WCHAR* out, DWORD& used, unsigned long value) {
  WCHAR digits[24];
  int count = 0;
  do {
    digits[count++] = static_cast<WCHAR>(L'0' + value % 10);
    value /= 10;
  } while (value != 0);
  WCHAR text[24];
  for (int i = 0; i < count; ++i) text[i] = digits[count - 1 - i];
  text[count] = L'\0';
  return Append(out, used, text);
}

// Length of the directory part of path, its last separator included; 0 for a bare name.
DWORD DirectoryLength(const WCHAR* path) {
  DWORD length = 0;
  for (DWORD i = 0; path[i] != L'\0'; ++i) {
    if (path[i] == L'\\' || path[i] == L'/' || path[i] == L':') length = i + 1;
  }
  return length;
}

// A name that reaches nothing may be a symbolic link whose target is missing: Windows opens no
// such name, but writing it is to create the target, as on POSIX. Follows path through its
// chain of links into target, the first name that does not exist; returns 0 or the Windows
// error (a missing folder on the way, a loop of links).
DWORD FollowMissingTarget(const WCHAR* path, WCHAR* target) {
  WCHAR* hop = WindowsFiles.hop;
  DWORD length = GetFullPathNameW(path, PathCapacity, target, nullptr);
  if (length == 0 || length >= PathCapacity) return ERROR_PATH_NOT_FOUND;
  for (int hops = 0; hops < MaxLinkHops; ++hops) {
    HANDLE link = CreateFileW(
        target, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    CtrlBreakCheck();
    if (link == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      return error == ERROR_FILE_NOT_FOUND ? 0 : error;
    }
    DWORD size = 0;
    const BOOL read =
        DeviceIoControl(link, FSCTL_GET_REPARSE_POINT, nullptr, 0, WindowsFiles.reparse,
                        sizeof WindowsFiles.reparse, &size, nullptr);
    CloseHandle(link);
    // Something that is no symbolic link (it may have appeared since): that is the target.
    if (read == 0 || LinkTargetPath(target, WindowsFiles.reparse, size, hop, PathCapacity) == 0) {
      return 0;
    }
    length = GetFullPathNameW(hop, PathCapacity, target, nullptr);
    if (length == 0 || length >= PathCapacity) return ERROR_PATH_NOT_FOUND;
  }
  return ERROR_CANT_RESOLVE_FILENAME;
}

// A hidden name beside the target: ".VBBS.QV.<process>.<serial>.tmp". Returns its handle.
HANDLE BeginReplacement(Replacement& slot, uint16_t& failure) {
  const DWORD directoryLength = DirectoryLength(slot.target);
  for (int tries = 0; tries < MaxNameTries; ++tries) {
    DWORD used = 0;
    bool fits = true;
    for (DWORD i = 0; i < directoryLength && fits; ++i) {
      fits = used + 1 < PathCapacity;
      if (fits) slot.temporary[used++] = slot.target[i];
    }
    slot.temporary[used] = L'\0';
    fits = fits && Append(slot.temporary, used, L".") &&
           Append(slot.temporary, used, slot.target + directoryLength) &&
           Append(slot.temporary, used, L".") &&
           AppendNumber(slot.temporary, used, GetCurrentProcessId()) &&
           Append(slot.temporary, used, L".") &&
           AppendNumber(slot.temporary, used, WindowsFiles.serial++) &&
           Append(slot.temporary, used, L".tmp");
    if (!fits) {
      failure = DosPathNotFound;
      return INVALID_HANDLE_VALUE;
    }
    InterlockedExchange(&slot.pending, 1);
    // Shared for deletion, so that the console's close event can remove it while it is open.
    HANDLE handle = CreateFileW(slot.temporary, GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                                CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) return handle;
    const DWORD error = GetLastError();
    InterlockedExchange(&slot.pending, 0);
    if (error == ERROR_FILE_EXISTS) continue;  // left by an earlier process of our number
    failure = error == ERROR_FILE_NOT_FOUND ? DosPathNotFound : DosErrorFromWin32(error);
    return INVALID_HANDLE_VALUE;
  }
  failure = DosAccessDenied;
  return INVALID_HANDLE_VALUE;
}

// The temporary is closed without error: it takes the target's place, on the disk.
uint16_t CommitReplacement(Replacement& slot) {
  if (MoveFileExW(slot.temporary, slot.target,
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
    const uint16_t failure = LastDosError();
    Remove(slot);
    return failure;
  }
  InterlockedExchange(&slot.pending, 0);
  if (slot.keepAttributes) SetFileAttributesW(slot.target, slot.attributes);
  slot.file = nullptr;
  return 0;
}

}  // namespace

bool TextHostOpenRead(TextFile& file, const char* name) {
  WCHAR* path = WindowsFiles.name;
  if (!Widen(name, path)) return false;
  // Only a disk file is text: a pipe would wait for a writer, a device would never end.
  BY_HANDLE_FILE_INFORMATION info;
  HANDLE look = OpenForLooking(path);
  CtrlBreakCheck();
  if (look == INVALID_HANDLE_VALUE) return false;
  const bool disk = IsDiskFile(look, info);
  CloseHandle(look);
  if (!disk) return false;

  HANDLE handle =
      CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  CtrlBreakCheck();
  if (handle == INVALID_HANDLE_VALUE) return false;
  if (!IsDiskFile(handle, info)) {
    CloseHandle(handle);
    return false;
  }
  SetHandle(file, handle);
  NoteOpenForReading(file, info);
  return true;
}

uint16_t TextHostCreate(TextFile& file, const char* name) {
  WCHAR* path = WindowsFiles.name;
  if (!Widen(name, path)) return DosPathNotFound;

  // What the name reaches now: links followed, the existing entry's own spelling.
  WCHAR* target = WindowsFiles.target;
  BY_HANDLE_FILE_INFORMATION info{};
  bool exists = false;
  bool disk = true;
  HANDLE look = OpenForLooking(path);
  CtrlBreakCheck();
  if (look != INVALID_HANDLE_VALUE) {
    exists = true;
    disk = GetFileType(look) == FILE_TYPE_DISK;
    if (disk) {
      const bool known = GetFileInformationByHandle(look, &info) != 0;
      const DWORD length = GetFinalPathNameByHandleW(look, target, PathCapacity, 0);
      CloseHandle(look);
      if (!known || length == 0 || length >= PathCapacity) return LastDosError();
      if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return DosAccessDenied;
      // Emptying a file that is being read would destroy the very text being copied; a
      // read-only file cannot be rewritten, as on DOS.
      if (IsOpenForReading(info)) return DosAccessDenied;
      if ((info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) return DosAccessDenied;
    } else {
      CloseHandle(look);
    }
  } else {
    DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
      error = FollowMissingTarget(path, target);
    }
    if (error != 0) return DosErrorFromWin32(error);
  }

  if (!disk) {
    HANDLE handle = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    CtrlBreakCheck();
    if (handle == INVALID_HANDLE_VALUE) return LastDosError();
    SetHandle(file, handle);
    return 0;
  }

  Replacement* slot = nullptr;
  for (Replacement& candidate : WindowsFiles.replacements) {
    if (candidate.file == nullptr && candidate.pending == 0) {
      slot = &candidate;
      break;
    }
  }
  if (slot == nullptr) return DosTooManyOpenFiles;
  DWORD used = 0;
  slot->target[0] = L'\0';
  Append(slot->target, used, target);
  slot->keepAttributes = exists;
  slot->attributes = info.dwFileAttributes;
  uint16_t failure = 0;
  HANDLE handle = BeginReplacement(*slot, failure);
  CtrlBreakCheck();
  if (handle == INVALID_HANDLE_VALUE) return failure;
  slot->file = &file;
  SetHandle(file, handle);
  return 0;
}

TextHostTransfer TextHostRead(TextFile& file, unsigned char* into, size_t size) {
  DWORD got = 0;
  const BOOL done = ReadFile(HandleOf(file), into, static_cast<DWORD>(size), &got, nullptr);
  const DWORD error = GetLastError();
  CtrlBreakCheck();
  TextHostTransfer transfer;
  if (done == 0 && error != ERROR_HANDLE_EOF && error != ERROR_BROKEN_PIPE) {
    transfer.error = DosErrorFromWin32(error);
  } else {
    transfer.count = got;
  }
  return transfer;
}

TextHostTransfer TextHostWrite(TextFile& file, const unsigned char* from, size_t size) {
  DWORD written = 0;
  const BOOL done = WriteFile(HandleOf(file), from, static_cast<DWORD>(size), &written, nullptr);
  const DWORD error = GetLastError();
  CtrlBreakCheck();
  TextHostTransfer transfer;
  if (done == 0) {
    transfer.error = DosErrorFromWin32(error);
  } else {
    transfer.count = written;
  }
  return transfer;
}

TextHostClosed TextHostClose(TextFile& file, bool complete) {
  HANDLE handle = HandleOf(file);
  for (OpenForReading& entry : WindowsFiles.reading) {
    if (entry.file == &file) entry = OpenForReading{};
  }
  Replacement* slot = ReplacementOf(file);
  uint16_t failure = 0;
  // The new text must be on the disk before its name replaces the old file's.
  if (complete && slot != nullptr && FlushFileBuffers(handle) == 0) failure = LastDosError();
  if (CloseHandle(handle) == 0 && failure == 0 && complete) failure = LastDosError();
  CtrlBreakCheck();
  TextHostClosed closed;
  if (slot == nullptr) {
    closed.error = failure;
    return closed;
  }
  if (!complete || failure != 0) {
    Remove(*slot);
    closed.error = failure;
    return closed;
  }
  closed.error = CommitReplacement(*slot);
  return closed;
}

void FileReplaceAbandonAll() {
  for (Replacement& slot : WindowsFiles.replacements) Remove(slot);
}
