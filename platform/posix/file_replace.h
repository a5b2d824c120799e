#pragma once
// Writing a file without ever overwriting it in place: the new text goes to a file of its own in
// the target's directory, unnamed where the file system allows it (O_TMPFILE), else under a
// random name only we can open. It gets its final owner and mode and reaches the disk, and is
// renamed over the target only then, so the target is either whole and new or exactly as it
// was, and a process killed on the way leaves nothing or one private stray behind.
#include <cstddef>

#include "platform/posix/path_walk.h"
#include "platform/posix/reader_bound.h"

// Creates the new file for the entry that end reaches (a regular file or nothing there), taking
// over end's descriptors. source: the file whose bytes it will hold, when there is one; nobody
// who could not read that may read the new file. Returns its descriptor, or -1 with *failure
// set to the errno: a directory that cannot be opened for its sync, or that is append-only or
// immutable, an old file that cannot be replaced, an owner who could not read source (EACCES).
// *slot names it for the calls below.
int FileReplaceBegin(PathWalkEnd& end, const ReaderBoundSource* source, int* slot, int* failure);

// count more bytes were written to the slot's file: every few MiB they are sent on their way to
// the disk, so that the sync at the end finds little left to wait for.
void FileReplaceWritten(int slot, size_t count);

struct FileReplaceResult {
  int failure = 0;       // errno, 0 when the new file is in place and synced
  bool inPlace = false;  // the failure came after the new file had replaced the target
};

// Every byte reached the file: gives it the old file's owner, access ACL, user attributes and
// mode (never a set-id bit or a file capability, never more readers than source had), syncs
// it, names it, closes it and
// renames it over the target, then syncs the directory. Every step that can fail, but the last,
// comes before the rename; the slot is free again either way.
FileReplaceResult FileReplaceCommit(int slot);

// Closes and removes the slot's file, leaving the target as it was.
void FileReplaceAbandon(int slot);

// Removes every new file still pending. Async-signal-safe: the ending signals call it.
void FileReplaceAbandonAll();
