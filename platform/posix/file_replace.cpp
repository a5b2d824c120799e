// Replacing a file on a POSIX host: a temporary in the target's directory, fsync, rename, and
// an fsync of the directory so that the rename itself is on disk.
#include "platform/posix/file_replace.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/decimal.h"

namespace {

constexpr int SlotCount = 4;
constexpr int MaxLinkHops = 40;  // as the kernel's own limit, then ELOOP
constexpr int MaxNameTries = 100;

struct ReplaceSlot {
  // Set before the temporary is created and cleared once it is gone or renamed, so that a
  // signal at any moment removes exactly what may exist. Names carry our process id: no other
  // process makes the same name, so removing one that is already gone harms nothing.
  volatile sig_atomic_t pending = 0;
  bool used = false;
  char temporary[FileReplacePathCapacity] = {};
  char target[FileReplacePathCapacity] = {};
};

struct FileReplaceState {
  ReplaceSlot slots[SlotCount];
  int32_t serial = 0;
};

FileReplaceState FileReplace;

// Length of the directory part of path, its last slash included; 0 for a bare name.
size_t DirectoryLength(const char* path) {
  const char* slash = strrchr(path, '/');
  return slash != nullptr ? static_cast<size_t>(slash - path) + 1 : 0;
}

// Appends text to out (of FileReplacePathCapacity bytes) at used; false when it does not fit.
bool Append(char* out, size_t& used, const char* text, size_t length) {
  if (used + length >= FileReplacePathCapacity) return false;
  memcpy(out + used, text, length);
  used += length;
  out[used] = '\0';
  return true;
}

bool AppendNumber(char* out, size_t& used, int32_t value) {
  const DecimalDigits digits = FormatDecimal(value);
  return Append(out, used, digits.chars, digits.length);
}

void Describe(FileReplaceTarget& target, const struct stat& status) {
  target.exists = true;
  target.regular = S_ISREG(status.st_mode);
  target.directory = S_ISDIR(status.st_mode);
  target.device = status.st_dev;
  target.inode = status.st_ino;
  target.mode = status.st_mode;
  target.owner = status.st_uid;
  target.group = status.st_gid;
}

void Remove(ReplaceSlot& slot) {
  if (slot.pending != 0) unlink(slot.temporary);
  slot.pending = 0;
  slot.used = false;
}

// Makes what is in the directory, a rename included, reach the disk.
int SyncDirectoryOf(const char* path) {
  char directory[FileReplacePathCapacity];
  size_t length = DirectoryLength(path);
  if (length == 0) {
    directory[0] = '.';
    directory[1] = '\0';
  } else {
    memcpy(directory, path, length);
    directory[length] = '\0';
  }
  int descriptor;
  do {
    descriptor = open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) return errno;
  int result;
  do {
    result = fsync(descriptor);
  } while (result != 0 && errno == EINTR);
  // Some file systems cannot sync a directory at all; there is nothing more to do then.
  const int failure = result != 0 && errno != EINVAL ? errno : 0;
  close(descriptor);
  return failure;
}

}  // namespace

int FileReplaceResolve(const char* name, FileReplaceTarget& target) {
  target = FileReplaceTarget{};
  size_t used = 0;
  if (!Append(target.path, used, name, strlen(name))) return ENAMETOOLONG;
  for (int hops = 0;; ++hops) {
    struct stat status;
    if (lstat(target.path, &status) != 0) {
      // Absent: it is created. A missing directory on the way shows when the temporary is.
      return errno == ENOENT ? 0 : errno;
    }
    if (!S_ISLNK(status.st_mode)) {
      Describe(target, status);
      return 0;
    }
    if (hops == MaxLinkHops) return ELOOP;
    char link[FileReplacePathCapacity];
    const ssize_t length = readlink(target.path, link, sizeof link);
    if (length < 0) return errno;
    if (static_cast<size_t>(length) >= sizeof link) return ENAMETOOLONG;
    // A relative link is read from the directory that holds it.
    used = link[0] == '/' ? 0 : DirectoryLength(target.path);
    target.path[used] = '\0';
    if (!Append(target.path, used, link, static_cast<size_t>(length))) return ENAMETOOLONG;
  }
}

int FileReplaceBegin(const FileReplaceTarget& target, int* slotOut, int* failure) {
  *slotOut = -1;
  int index = 0;
  while (index < SlotCount && FileReplace.slots[index].used) ++index;
  if (index == SlotCount) {
    *failure = EMFILE;
    return -1;
  }
  ReplaceSlot& slot = FileReplace.slots[index];
  slot.used = true;
  memcpy(slot.target, target.path, strlen(target.path) + 1);

  // A hidden name in the same directory: the rename then never crosses a file system.
  const size_t directoryLength = DirectoryLength(target.path);
  const char* base = target.path + directoryLength;
  for (int tries = 0; tries < MaxNameTries; ++tries) {
    size_t used = 0;
    slot.temporary[0] = '\0';
    const bool fits =
        Append(slot.temporary, used, target.path, directoryLength) &&
        Append(slot.temporary, used, ".", 1) && Append(slot.temporary, used, base, strlen(base)) &&
        Append(slot.temporary, used, ".", 1) && AppendNumber(slot.temporary, used, getpid()) &&
        Append(slot.temporary, used, ".", 1) &&
        AppendNumber(slot.temporary, used, FileReplace.serial++) &&
        Append(slot.temporary, used, ".tmp", 4);
    if (!fits) {
      slot.used = false;
      *failure = ENAMETOOLONG;
      return -1;
    }
    slot.pending = 1;
    int descriptor;
    do {
      descriptor = open(slot.temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) {
      *failure = errno;
      slot.pending = 0;
      if (*failure == EEXIST) continue;  // left by an earlier process of our number
      slot.used = false;
      return -1;
    }
    if (target.exists) {
      // The replacement is the same file to its users: owner and permission bits as before.
      // Owner first, as a change of owner clears the set-id bits. Where that is not allowed
      // (not our file, a file system without owners) the new file stays ours.
      if (target.owner != geteuid() || target.group != getegid()) {
        [[maybe_unused]] int ignored = fchown(descriptor, target.owner, target.group);
      }
      fchmod(descriptor, target.mode & 07777);
    }
    *slotOut = index;
    return descriptor;
  }
  slot.used = false;
  *failure = EEXIST;
  return -1;
}

int FileReplaceCommit(int index) {
  if (index < 0 || index >= SlotCount || !FileReplace.slots[index].used) return EBADF;
  ReplaceSlot& slot = FileReplace.slots[index];
  int result;
  do {
    result = rename(slot.temporary, slot.target);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    const int failure = errno;
    Remove(slot);
    return failure;
  }
  slot.pending = 0;
  slot.used = false;
  return SyncDirectoryOf(slot.target);
}

void FileReplaceAbandon(int index) {
  if (index < 0 || index >= SlotCount) return;
  Remove(FileReplace.slots[index]);
}

void FileReplaceAbandonAll() {
  for (ReplaceSlot& slot : FileReplace.slots) {
    if (slot.pending != 0) unlink(slot.temporary);
    slot.pending = 0;
    slot.used = false;
  }
}
