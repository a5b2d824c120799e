// The DOS text files' host calls on Windows. Names are found regardless of case by Windows
// itself. The chain of symbolic links of a name is read by hand, each link's reparse data and
// owner from the handle that was opened on it: a link is followed only when it belongs to the
// current user, the Administrators or SYSTEM, and so does the folder that holds it, with nobody
// else allowed to add or remove a file there; one whose target is missing creates that target,
// as on POSIX. The file at the end of the chain is used through the handle it was looked
// at with (ReOpenFile), never looked up by its name again. A disk file being created is never
// overwritten in place (platform/file_replace.h); a device such as NUL that the name itself
// is, not through a link, is written directly.
#include "platform/text_file_host.h"

#include <windows.h>
// After windows.h: FSCTL_GET_REPARSE_POINT.
#include <winioctl.h>

#include <cstdint>

#include "platform/ctrl_break.h"
#include "platform/dos_error_numbers.h"
#include "platform/file_replace.h"
#include "platform/text_file.h"
#include "platform/windows/dos_errors.h"
#include "platform/windows/file_replace_target.h"
#include "platform/windows/link_follow.h"
#include "platform/windows/link_target.h"
#include "platform/windows/path_capacity.h"
#include "platform/windows/same_file.h"

namespace {

constexpr int MaxFilesOpenForReading = 8;
constexpr int MaxLinkHops = 32;

// A file open for reading, known by its identity on disk; file is only compared, never used.
struct OpenForReading {
  const TextFile* File = nullptr;
  BY_HANDLE_FILE_INFORMATION Info{};
  HANDLE Handle = INVALID_HANDLE_VALUE;  // read through: its DACL bounds what is made of it
};

struct WindowsFilesState {
  OpenForReading Reading[MaxFilesOpenForReading];
  WCHAR Name[PathCapacity] = {};
  WCHAR Target[PathCapacity] = {};
  WCHAR Hop[PathCapacity] = {};
  WCHAR Found[PathCapacity] = {};
  unsigned char Reparse[MAXIMUM_REPARSE_DATA_BUFFER_SIZE] = {};
};

WindowsFilesState WindowsFiles;

HANDLE HandleOf(const TextFile& file) {
  return reinterpret_cast<HANDLE>(file.Descriptor);
}

void SetHandle(TextFile& file, HANDLE handle) {
  file.Descriptor = reinterpret_cast<intptr_t>(handle);
}

uint16_t LastDosError() {
  return DosErrorFromWin32(GetLastError());
}

// The program's names are plain ASCII; anything longer than a path is refused.
bool Widen(const char* name, WCHAR* out) {
  const int length = MultiByteToWideChar(CP_ACP, 0, name, -1, out, static_cast<int>(PathCapacity));
  return length > 0;
}

bool IsDiskFile(HANDLE handle, BY_HANDLE_FILE_INFORMATION& info) {
  return GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info) != 0 &&
         (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

void NoteOpenForReading(const TextFile& file, HANDLE handle,
                        const BY_HANDLE_FILE_INFORMATION& info) {
  for (OpenForReading& entry : WindowsFiles.Reading) {
    if (entry.File != nullptr) continue;
    entry = OpenForReading{&file, info, handle};
    return;
  }
}

// The bytes of a new file come from the files open for reading (VBBS.BAS): the first of them.
HANDLE SourceHandle() {
  for (const OpenForReading& entry : WindowsFiles.Reading) {
    if (entry.File != nullptr) return entry.Handle;
  }
  return INVALID_HANDLE_VALUE;
}

bool IsOpenForReading(const BY_HANDLE_FILE_INFORMATION& info) {
  for (const OpenForReading& entry : WindowsFiles.Reading) {
    if (entry.File != nullptr && SameFileInfo(entry.Info, info)) {
      return true;
    }
  }
  return false;
}

// Follows path through its chain of symbolic links into target: the first name that is no link,
// or does not exist (writing it creates it, as on POSIX; Windows opens no such name). Each hop
// is opened once without following it; its reparse data and its owner come from that handle,
// and the last one's handle is kept in *found (INVALID_HANDLE_VALUE for a missing target), so
// that the file used is the file looked at. Returns 0 or the Windows error:
// ERROR_ACCESS_DENIED for a link another user could have placed, a missing folder on the way, a
// loop of links.
DWORD FollowLinks(const WCHAR* path, WCHAR* target, bool& throughLink, HANDLE* found) {
  throughLink = false;
  *found = INVALID_HANDLE_VALUE;
  WCHAR* hop = WindowsFiles.Hop;
  DWORD length = GetFullPathNameW(path, PathCapacity, target, nullptr);
  if (length == 0 || length >= PathCapacity) return ERROR_PATH_NOT_FOUND;
  for (int hops = 0; hops < MaxLinkHops; ++hops) {
    HANDLE link =
        CreateFileW(target, FILE_READ_ATTRIBUTES | READ_CONTROL,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    CtrlBreakCheck();
    if (link == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      return error == ERROR_FILE_NOT_FOUND ? 0 : error;
    }
    // Anything but a reparse point refuses the request.
    DWORD size = 0;
    const bool read =
        DeviceIoControl(link, FSCTL_GET_REPARSE_POINT, nullptr, 0, WindowsFiles.Reparse,
                        sizeof WindowsFiles.Reparse, &size, nullptr) != 0;
    // Something that is no symbolic link: that is the target, held open.
    if (!read || LinkTargetPath(target, WindowsFiles.Reparse, size, hop, PathCapacity) == 0) {
      *found = link;
      return 0;
    }
    const bool trusted = LinkMayBeFollowed(link, target);
    CloseHandle(link);
    if (!trusted) return ERROR_ACCESS_DENIED;
    throughLink = true;
    length = GetFullPathNameW(hop, PathCapacity, target, nullptr);
    if (length == 0 || length >= PathCapacity) return ERROR_PATH_NOT_FOUND;
  }
  return ERROR_CANT_RESOLVE_FILENAME;
}

// The file that found holds, opened once more for access: the same file, whatever its name
// reaches now.
HANDLE OpenFound(HANDLE found, DWORD access, DWORD flags) {
  return ReOpenFile(found, access, FILE_SHARE_READ | FILE_SHARE_WRITE, flags);
}

}  // namespace

uint16_t TextHostOpenRead(TextFile& file, const char* name) {
  if (!Widen(name, WindowsFiles.Name)) return DosPathNotFound;
  WCHAR* path = WindowsFiles.Found;
  bool throughLink = false;
  HANDLE found = INVALID_HANDLE_VALUE;
  const DWORD followed = FollowLinks(WindowsFiles.Name, path, throughLink, &found);
  if (followed != 0) return DosErrorFromWin32(followed);
  if (found == INVALID_HANDLE_VALUE) return DosFileNotFound;
  // Only a disk file is text: a pipe would wait for a writer, a device would never end.
  BY_HANDLE_FILE_INFORMATION info;
  const bool disk = IsDiskFile(found, info);
  HANDLE handle =
      disk ? OpenFound(found, GENERIC_READ, FILE_FLAG_SEQUENTIAL_SCAN) : INVALID_HANDLE_VALUE;
  const uint16_t openFailure = disk ? LastDosError() : DosAccessDenied;
  CloseHandle(found);
  CtrlBreakCheck();
  if (handle == INVALID_HANDLE_VALUE) return openFailure;
  if (!IsDiskFile(handle, info)) {
    CloseHandle(handle);
    return DosAccessDenied;
  }
  SetHandle(file, handle);
  NoteOpenForReading(file, handle, info);
  return 0;
}

uint16_t TextHostCreate(TextFile& file, const char* name) {
  if (!Widen(name, WindowsFiles.Name)) return DosPathNotFound;
  WCHAR* path = WindowsFiles.Found;
  bool throughLink = false;
  HANDLE look = INVALID_HANDLE_VALUE;
  const DWORD followed = FollowLinks(WindowsFiles.Name, path, throughLink, &look);
  if (followed != 0) return DosErrorFromWin32(followed);

  // What the walk found: the existing entry's own spelling, or the name to create.
  WCHAR* target = path;
  BY_HANDLE_FILE_INFORMATION info{};
  bool exists = false;
  if (look != INVALID_HANDLE_VALUE) {
    exists = true;
    if (GetFileType(look) != FILE_TYPE_DISK) {
      CloseHandle(look);
      // A device is written as DOS writes it, but only as the name itself: through a link it
      // could be anything of anyone's.
      if (throughLink) return DosAccessDenied;
      HANDLE handle = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      CtrlBreakCheck();
      if (handle == INVALID_HANDLE_VALUE) return LastDosError();
      SetHandle(file, handle);
      return 0;
    }
    target = WindowsFiles.Target;
    const bool known = GetFileInformationByHandle(look, &info) != 0;
    const DWORD length = GetFinalPathNameByHandleW(look, target, PathCapacity, 0);
    CloseHandle(look);
    if (!known || length == 0 || length >= PathCapacity) return LastDosError();
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return DosAccessDenied;
    // Emptying a file that is being read would destroy the very text being copied; a
    // read-only file cannot be rewritten, as on DOS.
    if (IsOpenForReading(info)) return DosAccessDenied;
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) return DosAccessDenied;
  }

  const FileReplaceTarget replaced{target, exists ? info.dwFileAttributes : INVALID_FILE_ATTRIBUTES,
                                   SourceHandle()};
  intptr_t handle = -1;
  int slot = -1;
  const uint16_t error = FileReplaceBegin(replaced, &handle, &slot);
  if (error != 0) return error;
  file.HostSlot = slot;
  file.Descriptor = handle;
  return 0;
}

TextHostTransfer TextHostRead(TextFile& file, unsigned char* into, size_t size) {
  DWORD got = 0;
  const BOOL done = ReadFile(HandleOf(file), into, static_cast<DWORD>(size), &got, nullptr);
  const DWORD error = GetLastError();
  CtrlBreakCheck();
  TextHostTransfer transfer;
  if (done == 0 && error != ERROR_HANDLE_EOF && error != ERROR_BROKEN_PIPE) {
    transfer.Error = DosErrorFromWin32(error);
  } else {
    transfer.Count = got;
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
    transfer.Error = DosErrorFromWin32(error);
  } else {
    transfer.Count = written;
    if (file.HostSlot >= 0) FileReplaceWritten(file.HostSlot, from, written);
  }
  return transfer;
}

TextHostClosed TextHostClose(TextFile& file, bool complete) {
  for (OpenForReading& entry : WindowsFiles.Reading) {
    if (entry.File == &file) entry = OpenForReading{};
  }
  TextHostClosed closed;
  const int slot = file.HostSlot;
  if (slot >= 0) {
    // The replacement owns its handle: the commit flushes it and renames it by it.
    if (complete) {
      const FileReplaceResult result = FileReplaceCommit(slot);
      closed.Error = result.Error;
      closed.InPlace = result.InPlace;
    } else {
      FileReplaceAbandon(slot);
    }
    return closed;
  }
  if (CloseHandle(HandleOf(file)) == 0 && complete) closed.Error = LastDosError();
  CtrlBreakCheck();
  return closed;
}
