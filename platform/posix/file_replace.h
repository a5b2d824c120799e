#pragma once
// Writing a file without ever overwriting it in place: the new text goes to a temporary file
// beside the target and is renamed over it only when complete and on disk, so the target is
// either whole and new or exactly as it was. A target that is a device or FIFO has no
// "beside": it is written directly.
#include <sys/types.h>

#include <cstddef>

constexpr size_t FileReplacePathCapacity = 4096;

// The file that writing a name really reaches, found through its chain of symbolic links.
struct FileReplaceTarget {
  char path[FileReplacePathCapacity] = {};
  bool exists = false;
  bool regular = false;  // false for an absent target too
  bool directory = false;
  dev_t device = 0;
  ino_t inode = 0;
  mode_t mode = 0;
  uid_t owner = 0;
  gid_t group = 0;
};

// Follows name through symbolic links to the entry that writing it creates or replaces.
// Returns 0, or the errno of the failure.
int FileReplaceResolve(const char* name, FileReplaceTarget& target);

// Creates the temporary file for target (which must not be a directory or a device) and
// returns its descriptor, or -1 with *failure set to the errno. The temporary is removed again
// by FileReplaceAbandon, by FileReplaceAbandonAll, or replaces the target in FileReplaceCommit.
// *slot names it for those calls.
int FileReplaceBegin(const FileReplaceTarget& target, int* slot, int* failure);

// The temporary's descriptor is already closed without error: renames it over the target and
// syncs the directory. Returns 0, or the errno of the failure; the temporary is gone either way.
int FileReplaceCommit(int slot);

// Removes the slot's temporary file, leaving the target as it was.
void FileReplaceAbandon(int slot);

// Removes every temporary file still pending. Async-signal-safe: the ending signals call it.
void FileReplaceAbandonAll();
