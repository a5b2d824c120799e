#pragma once
// Writing a file without ever overwriting it in place: the new text goes to a file of its own in
// the target's directory, unnamed where the file system allows it (O_TMPFILE), else under a
// random name only we can open. It gets its final owner and mode and reaches the disk, and is
// renamed over the target only then, so the target is either whole and new or exactly as it
// was, and a process killed on the way leaves nothing or one private stray behind.
#include <cstddef>

#include "platform/posix/path_walk.h"

// Creates the new file for the entry that end reaches (a regular file or nothing there), taking
// over end.directory. Returns its descriptor, or -1 with *failure set to the errno (a directory
// that cannot be opened for its sync shows here). *slot names it for the calls below.
int FileReplaceBegin(PathWalkEnd& end, int* slot, int* failure);

// count more bytes were written to the slot's file: every few MiB they are sent on their way to
// the disk, so that the sync at the end finds little left to wait for.
void FileReplaceWritten(int slot, size_t count);

struct FileReplaceResult {
  int failure = 0;       // errno, 0 when the new file is in place and synced
  bool inPlace = false;  // the failure came after the new file had replaced the target
};

// Every byte reached the file: gives it its owner and mode, syncs it, names it, closes it and
// renames it over the target, then syncs the directory. Every step that can fail, but the last,
// comes before the rename; the slot is free again either way.
FileReplaceResult FileReplaceCommit(int slot);

// Closes and removes the slot's file, leaving the target as it was.
void FileReplaceAbandon(int slot);

// Removes every new file still pending. Async-signal-safe: the ending signals call it.
void FileReplaceAbandonAll();
