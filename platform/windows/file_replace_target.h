#pragma once
// The target of a replacement on Windows.
#include <windows.h>

// path: a full path, a disk file or nothing there. attributes: the old file's, kept by the new
// one; INVALID_FILE_ATTRIBUTES for a new file.
struct FileReplaceTarget {
  const WCHAR* path = nullptr;
  DWORD attributes = INVALID_FILE_ATTRIBUTES;
};
