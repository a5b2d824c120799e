#pragma once
// The target of a replacement on Windows.
#include <windows.h>

// path: a full path, a disk file or nothing there. attributes: the old file's, kept by the new
// one; INVALID_FILE_ATTRIBUTES for a new file. Source: the file whose bytes it will hold, open
// for reading, when there is one; nobody who could not read that may read the new file
// (platform/windows/reader_bound.h).
struct FileReplaceTarget {
  const WCHAR* Path = nullptr;
  DWORD Attributes = INVALID_FILE_ATTRIBUTES;
  HANDLE Source = INVALID_HANDLE_VALUE;
};
