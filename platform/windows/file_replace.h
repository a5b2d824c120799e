#pragma once
// Writing a file without ever overwriting it in place, on Windows: the new text goes to a hidden
// file beside the target under a random name, marked for deletion while it is written, so that
// a process ended any way (killed too) leaves nothing behind. At the commit it is flushed, the
// mark cleared, and it is renamed over the target by its handle, so the target is either whole
// and new or exactly as it was.
#include <windows.h>

#include <cstddef>
#include <cstdint>

// Creates the new file for target (a full path, a disk file or nothing there). attributes: the
// old file's, kept by the new one; INVALID_FILE_ATTRIBUTES for a new file. Returns its handle,
// or INVALID_HANDLE_VALUE with failure set to the DOS error number. *slot names it below.
HANDLE FileReplaceBegin(const WCHAR* target, DWORD attributes, int* slot, uint16_t& failure);

struct FileReplaceResult {
  uint16_t error = 0;    // DOS error number, 0 when the new file is in place and flushed
  bool inPlace = false;  // the error came after the new file had replaced the target
};

// Every byte reached the file: flushes it, renames it over the target and flushes the rename,
// then closes it. The slot is free again either way; the target is as it was unless inPlace.
FileReplaceResult FileReplaceCommit(int slot);

// Closes and removes the slot's file, leaving the target as it was.
void FileReplaceAbandon(int slot);

// Removes the new file of every replacement still pending, leaving each target as it was. Safe
// to call from the console's control thread.
void FileReplaceAbandonAll();

// The size to give with a FILE_RENAME_INFO naming a path of nameLength characters: the
// structure and the name. Windows refuses a size that does not hold them; wine ignores it.
DWORD FileRenameInfoSize(DWORD nameLength);

// Fills buffer (aligned for FILE_RENAME_INFO) with the rename over target, an existing file
// replaced: the name's length in bytes, the name with its terminator. Returns the size to give
// with it, or 0 when it does not fit capacity.
DWORD FileRenameInfoFill(unsigned char* buffer, size_t capacity, const WCHAR* target);
