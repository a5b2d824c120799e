// Win32 opens no name relative to a folder's handle; NtCreateFile does, with the folder as the
// root directory of the name.
#include "platform/windows/holding_folder.h"

#include <winternl.h>

#include "platform/windows/path_capacity.h"
#include "platform/windows/same_file.h"

namespace {

struct HoldingFolderState {
  WCHAR Folder[PathCapacity] = {};
};

HoldingFolderState HoldingFolderPath;

// The entry named name in folder, without following it, or INVALID_HANDLE_VALUE.
HANDLE OpenIn(HANDLE folder, const WCHAR* name, size_t length) {
  UNICODE_STRING relative;
  relative.Buffer = const_cast<WCHAR*>(name);
  relative.Length = static_cast<USHORT>(length * sizeof(WCHAR));
  relative.MaximumLength = relative.Length;
  OBJECT_ATTRIBUTES attributes;
  // Regardless of case, as Win32 found it.
  InitializeObjectAttributes(&attributes, &relative, OBJ_CASE_INSENSITIVE, folder, nullptr);
  IO_STATUS_BLOCK status;
  HANDLE entry = INVALID_HANDLE_VALUE;
  const NTSTATUS opened = NtCreateFile(
      &entry, FILE_READ_ATTRIBUTES | SYNCHRONIZE, &attributes, &status, nullptr, 0,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN,
      FILE_OPEN_REPARSE_POINT | FILE_OPEN_FOR_BACKUP_INTENT | FILE_SYNCHRONOUS_IO_NONALERT, nullptr,
      0);
  return opened >= 0 ? entry : INVALID_HANDLE_VALUE;
}

}  // namespace

HANDLE OpenHoldingFolder(const WCHAR* path, HANDLE entry) {
  size_t leaf = 0;
  size_t end = 0;
  for (; path[end] != L'\0'; ++end) {
    if (path[end] == L'\\' || path[end] == L'/') leaf = end + 1;
  }
  // The separator stays: "C:\" is the root, "C:" the current folder of drive C.
  if (leaf == 0 || leaf == end || leaf >= PathCapacity || end - leaf > 0x7fff) {
    return INVALID_HANDLE_VALUE;
  }
  WCHAR* folderPath = HoldingFolderPath.Folder;
  for (size_t i = 0; i < leaf; ++i) folderPath[i] = path[i];
  folderPath[leaf] = L'\0';
  HANDLE folder =
      CreateFileW(folderPath, READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return folder;
  HANDLE again = OpenIn(folder, path + leaf, end - leaf);
  const bool same = again != INVALID_HANDLE_VALUE && SameFile(again, entry);
  if (again != INVALID_HANDLE_VALUE) CloseHandle(again);
  if (same) return folder;
  CloseHandle(folder);
  return INVALID_HANDLE_VALUE;
}
