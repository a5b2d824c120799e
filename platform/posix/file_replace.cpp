// Replacing a file on a POSIX host, all through the target directory's descriptor: the new
// file created 0600, written, given its final owner and mode, fsync, linked or created under a
// name nobody can guess, renameat over the target, and an fsync of the directory so that the
// rename itself is on disk.
#include "platform/posix/file_replace.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/ctrl_break.h"
#include "platform/decimal.h"
#include "platform/posix/signals.h"
#include "platform/process.h"

namespace {

constexpr int SlotCount = 4;
constexpr int MaxNameTries = 16;
constexpr size_t TemporaryCapacity = 256;
constexpr size_t TargetBaseLimit = 200;  // of the target's name in the temporary's
constexpr unsigned long long EarlyWriteBack = 4u << 20;
constexpr mode_t PrivateMode = 0600;

struct ReplaceSlot {
  // Set while the temporary has a name, before it can have one, and cleared once it is gone or
  // renamed, so that a signal at any moment removes exactly what may exist. The name is random:
  // removing one that is already gone harms nothing.
  volatile sig_atomic_t named = 0;
  bool used = false;
  int directory = -1;    // the target's directory, opened for reading: its sync and every call
  int descriptor = -1;   // the new file
  bool unnamed = false;  // O_TMPFILE: a name is given only at the commit
  bool keepOwner = false;
  uid_t owner = 0;
  gid_t group = 0;
  mode_t mode = 0;
  unsigned long long written = 0;
  unsigned long long writtenBack = 0;
  char temporary[TemporaryCapacity] = {};
  char target[PathWalkEntryCapacity] = {};
};

struct FileReplaceState {
  ReplaceSlot slots[SlotCount];
};

FileReplaceState FileReplace;

bool Append(char* out, size_t capacity, size_t& used, const char* text, size_t length) {
  if (used + length >= capacity) return false;
  memcpy(out + used, text, length);
  used += length;
  out[used] = '\0';
  return true;
}

bool AppendNumber(char* out, size_t capacity, size_t& used, int32_t value) {
  const DecimalDigits digits = FormatDecimal(value);
  return Append(out, capacity, used, digits.chars, digits.length);
}

// ".<target>.<16 random hex digits>.tmp": hidden, beside the target, and unpredictable, so that
// nobody can lay a file or link in its way beforehand.
int RandomName(ReplaceSlot& slot) {
  unsigned char noise[8];
  ssize_t got;
  do {
    got = getrandom(noise, sizeof noise, 0);
  } while (got < 0 && errno == EINTR);
  if (got != static_cast<ssize_t>(sizeof noise)) return got < 0 ? errno : EIO;
  size_t baseLength = strlen(slot.target);
  if (baseLength > TargetBaseLimit) baseLength = TargetBaseLimit;
  size_t used = 0;
  Append(slot.temporary, TemporaryCapacity, used, ".", 1);
  Append(slot.temporary, TemporaryCapacity, used, slot.target, baseLength);
  Append(slot.temporary, TemporaryCapacity, used, ".", 1);
  static constexpr char Hex[] = "0123456789abcdef";
  for (const unsigned char byte : noise) {
    const char pair[2] = {Hex[byte >> 4], Hex[byte & 15]};
    Append(slot.temporary, TemporaryCapacity, used, pair, 2);
  }
  Append(slot.temporary, TemporaryCapacity, used, ".tmp", 4);
  return 0;
}

void Unlink(ReplaceSlot& slot) {
  if (slot.named != 0) unlinkat(slot.directory, slot.temporary, 0);
  slot.named = 0;
}

void Release(ReplaceSlot& slot) {
  if (slot.descriptor >= 0) close(slot.descriptor);
  if (slot.directory >= 0) close(slot.directory);
  slot = ReplaceSlot{};
}

// An unnamed new file, or -1 with errno; EOPNOTSUPP, EISDIR or EINVAL where the file system or
// kernel knows no O_TMPFILE.
int CreateUnnamed(const ReplaceSlot& slot) {
#ifdef O_TMPFILE
  for (;;) {
    const int descriptor =
        openat(slot.directory, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, PrivateMode);
    if (descriptor >= 0 || errno != EINTR) return descriptor;
  }
#else
  (void)slot;
  errno = EOPNOTSUPP;
  return -1;
#endif
}

int CreateNamed(ReplaceSlot& slot, int* failure) {
  for (int tries = 0; tries < MaxNameTries; ++tries) {
    *failure = RandomName(slot);
    if (*failure != 0) return -1;
    slot.named = 1;
    int descriptor;
    do {
      descriptor = openat(slot.directory, slot.temporary,
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, PrivateMode);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor >= 0) return descriptor;
    *failure = errno;
    slot.named = 0;
    if (*failure != EEXIST) return -1;
  }
  return -1;
}

// Gives the unnamed file a random name in its directory.
int LinkUnnamed(ReplaceSlot& slot) {
  char procPath[64] = "/proc/self/fd/";
  size_t used = strlen(procPath);
  AppendNumber(procPath, sizeof procPath, used, slot.descriptor);
  for (int tries = 0; tries < MaxNameTries; ++tries) {
    const int failure = RandomName(slot);
    if (failure != 0) return failure;
    slot.named = 1;
    int result = linkat(AT_FDCWD, procPath, slot.directory, slot.temporary, AT_SYMLINK_FOLLOW);
    // Without /proc, the descriptor itself (allowed where the caller may search any directory).
    if (result != 0 && errno == ENOENT) {
      result = linkat(slot.descriptor, "", slot.directory, slot.temporary, AT_EMPTY_PATH);
    }
    if (result == 0) return 0;
    const int error = errno;
    slot.named = 0;
    if (error != EEXIST && error != EINTR) return error;
  }
  return EEXIST;
}

// Owner, mode, the data on the disk, a name, and the close: all that can fail before the rename.
int Prepare(ReplaceSlot& slot) {
  // Owner first, as a change of owner clears the set-id bits. Where that is not allowed (not our
  // file, a file system without owners) the new file stays ours.
  if (slot.keepOwner) {
    [[maybe_unused]] const int ignored = fchown(slot.descriptor, slot.owner, slot.group);
  }
  if (fchmod(slot.descriptor, slot.mode) != 0) return errno;
  while (fsync(slot.descriptor) != 0) {
    if (errno != EINTR) return errno;
  }
  if (slot.unnamed) {
    const int failure = LinkUnnamed(slot);
    if (failure != 0) return failure;
  }
  const int result = close(slot.descriptor);
  const int failure = errno;
  slot.descriptor = -1;
  // After EINTR the descriptor is gone on Linux, and the data went with the writes.
  return result != 0 && failure != EINTR ? failure : 0;
}

}  // namespace

int FileReplaceBegin(PathWalkEnd& end, int* slotOut, int* failure) {
  *slotOut = -1;
  int index = 0;
  while (index < SlotCount && FileReplace.slots[index].used) ++index;
  if (index == SlotCount) {
    *failure = EMFILE;
    return -1;
  }
  ReplaceSlot& slot = FileReplace.slots[index];
  slot = ReplaceSlot{};
  slot.used = true;
  memcpy(slot.target, end.entry, strlen(end.entry) + 1);
  if (end.exists) {
    // The replacement is the same file to its users, but never carries a set-id bit.
    slot.keepOwner = end.status.st_uid != geteuid() || end.status.st_gid != getegid();
    slot.owner = end.status.st_uid;
    slot.group = end.status.st_gid;
    slot.mode = end.status.st_mode & 07777 & ~static_cast<mode_t>(S_ISUID | S_ISGID);
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    slot.mode = 0666 & ~mask;
  }

  // The directory is opened for reading now, for its sync after the rename: a directory that
  // cannot be synced is known before anything is written.
  do {
    slot.directory = openat(end.directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (slot.directory < 0 && errno == EINTR);
  CtrlBreakCheck();
  PathWalkClose(end);
  if (slot.directory < 0) {
    *failure = errno;
    Release(slot);
    return -1;
  }

  slot.descriptor = CreateUnnamed(slot);
  if (slot.descriptor >= 0) {
    slot.unnamed = true;
  } else if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
    slot.descriptor = CreateNamed(slot, failure);
  } else {
    *failure = errno;
  }
  CtrlBreakCheck();
  if (slot.descriptor < 0) {
    Release(slot);
    return -1;
  }
  *slotOut = index;
  return slot.descriptor;
}

void FileReplaceWritten(int index, size_t count) {
  if (index < 0 || index >= SlotCount || !FileReplace.slots[index].used) return;
  ReplaceSlot& slot = FileReplace.slots[index];
  slot.written += count;
#ifdef SYNC_FILE_RANGE_WRITE
  if (slot.written - slot.writtenBack < EarlyWriteBack) return;
  // Nothing depends on this: a failure shows at the sync, where it did.
  sync_file_range(slot.descriptor, static_cast<off_t>(slot.writtenBack),
                  static_cast<off_t>(slot.written - slot.writtenBack), SYNC_FILE_RANGE_WRITE);
  slot.writtenBack = slot.written;
#endif
}

FileReplaceResult FileReplaceCommit(int index) {
  FileReplaceResult result;
  if (index < 0 || index >= SlotCount || !FileReplace.slots[index].used) {
    result.failure = EBADF;
    return result;
  }
  ReplaceSlot& slot = FileReplace.slots[index];
  result.failure = Prepare(slot);
  CtrlBreakCheck();
  if (result.failure != 0) {
    Unlink(slot);
    Release(slot);
    return result;
  }
  // From the rename to the note of the commit no signal may end us: the exit code has to say
  // which of the two files is in place. One that comes meanwhile is taken afterwards.
  const SignalSet before = SignalBlock(SignalSetAll);
  int renamed;
  do {
    renamed = renameat(slot.directory, slot.temporary, slot.directory, slot.target);
  } while (renamed != 0 && errno == EINTR);
  if (renamed != 0) {
    result.failure = errno;
    Unlink(slot);
  } else {
    slot.named = 0;
    result.inPlace = true;
    int synced;
    do {
      synced = fsync(slot.directory);
    } while (synced != 0 && errno == EINTR);
    // Some file systems cannot sync a directory at all; there is nothing more to do then.
    if (synced != 0 && errno != EINVAL) {
      result.failure = errno;
    } else {
      ProcessNoteOutputCommitted();
    }
  }
  Release(slot);
  SignalSetMask(before);
  CtrlBreakCheck();
  return result;
}

void FileReplaceAbandon(int index) {
  if (index < 0 || index >= SlotCount) return;
  ReplaceSlot& slot = FileReplace.slots[index];
  Unlink(slot);
  Release(slot);
}

void FileReplaceAbandonAll() {
  for (ReplaceSlot& slot : FileReplace.slots) {
    if (slot.named != 0) unlinkat(slot.directory, slot.temporary, 0);
    slot.named = 0;
  }
}
