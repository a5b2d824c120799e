#pragma once
// The rename of an open file over its target by its handle (FileRenameInfo).
#include <windows.h>

#include <cstddef>

// The size to give with a FILE_RENAME_INFO naming a path of nameLength characters: the
// structure and the name. Windows refuses a size that does not hold them; wine ignores it.
DWORD FileRenameInfoSize(DWORD nameLength);

// Fills buffer (aligned for FILE_RENAME_INFO) with the rename over target, an existing file
// replaced: the name's length in bytes, the name with its terminator. Returns the size to give
// with it, or 0 when it does not fit capacity.
DWORD FileRenameInfoFill(unsigned char* buffer, size_t capacity, const WCHAR* target);
