// Replacing a file on a POSIX host, all through the target directory's descriptor: the new
// file created 0600 (or, new and unnamed, with the mode the default ACL or the umask gives it),
// written, given the old file's owner, ACL (libacl's perm_copy_fd), user attributes (libattr's
// attr_copy_fd) and mode, fsync, linked or created under a name nobody can guess, renameat over
// the target, and an fsync of the directory so that the rename itself is on disk.
#include "platform/file_replace.h"

#include <acl/libacl.h>
#include <attr/libattr.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/ctrl_break.h"
#include "platform/posix/created_mode.h"
#include "platform/posix/dos_errors.h"
#include "platform/posix/file_replace_target.h"
#include "platform/posix/proc_fd_path.h"
#include "platform/posix/replace_slots.h"
#include "platform/posix/signals.h"
#include "platform/process.h"

namespace {

constexpr int MaxNameTries = 16;
constexpr size_t TargetBaseLimit = 200;  // of the target's name in the temporary's
constexpr unsigned long long EarlyWriteBack = 4u << 20;
constexpr mode_t PrivateMode = 0600;

bool Append(char* out, size_t capacity, size_t& used, const char* text, size_t length) {
  if (used + length >= capacity) return false;
  memcpy(out + used, text, length);
  used += length;
  out[used] = '\0';
  return true;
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
  size_t baseLength = strlen(slot.Target);
  if (baseLength > TargetBaseLimit) baseLength = TargetBaseLimit;
  size_t used = 0;
  Append(slot.Temporary, ReplaceTemporaryCapacity, used, ".", 1);
  Append(slot.Temporary, ReplaceTemporaryCapacity, used, slot.Target, baseLength);
  Append(slot.Temporary, ReplaceTemporaryCapacity, used, ".", 1);
  static constexpr char Hex[] = "0123456789abcdef";
  for (const unsigned char byte : noise) {
    const char pair[2] = {Hex[byte >> 4], Hex[byte & 15]};
    Append(slot.Temporary, ReplaceTemporaryCapacity, used, pair, 2);
  }
  Append(slot.Temporary, ReplaceTemporaryCapacity, used, ".tmp", 4);
  return 0;
}

// An unnamed new file, or -1 with errno; EOPNOTSUPP, EISDIR or EINVAL where the file system or
// kernel knows no O_TMPFILE.
int CreateUnnamed(const ReplaceSlot& slot, mode_t mode) {
#ifdef O_TMPFILE
  for (;;) {
    const int descriptor = openat(slot.Directory, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (descriptor >= 0 || errno != EINTR) return descriptor;
  }
#else
  (void)slot;
  (void)mode;
  errno = EOPNOTSUPP;
  return -1;
#endif
}

int CreateNamed(ReplaceSlot& slot, mode_t mode, int* failure) {
  for (int tries = 0; tries < MaxNameTries; ++tries) {
    *failure = RandomName(slot);
    if (*failure != 0) return -1;
    slot.Named = 1;
    int descriptor;
    do {
      descriptor = openat(slot.Directory, slot.Temporary,
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor >= 0) return descriptor;
    *failure = errno;
    slot.Named = 0;
    if (*failure != EEXIST) return -1;
  }
  return -1;
}

// Gives the unnamed file a random name in its directory.
int LinkUnnamed(ReplaceSlot& slot) {
  const ProcFdPath procPath = ProcFdPathOf(slot.Descriptor);
  for (int tries = 0; tries < MaxNameTries; ++tries) {
    const int failure = RandomName(slot);
    if (failure != 0) return failure;
    slot.Named = 1;
    int result = linkat(AT_FDCWD, procPath.Text, slot.Directory, slot.Temporary, AT_SYMLINK_FOLLOW);
    // Without /proc, the descriptor itself (allowed where the caller may search any directory).
    if (result != 0 && errno == ENOENT) {
      result = linkat(slot.Descriptor, "", slot.Directory, slot.Temporary, AT_EMPTY_PATH);
    }
    if (result == 0) return 0;
    const int error = errno;
    slot.Named = 0;
    if (error != EEXIST && error != EINTR) return error;
  }
  return EEXIST;
}

// Only the user attributes are the file's own; the others are the system's (ACLs are copied on
// their own, a file capability must never pass to new content).
int UserAttributesOnly(const char* name, struct error_context*) {
  return strncmp(name, "user.", 5) == 0 ? 1 : 0;
}

bool NotSupported(int failure) {
  return failure == EOPNOTSUPP || failure == ENOSYS;
}

// Clears the read bits that would reach past the source's readers. EACCES when the new file's
// owner could not read the source.
int BoundReaders(const ReplaceSlot& slot, mode_t& mode) {
  if (!slot.Bounded) return 0;
  struct stat status;
  if (fstat(slot.Descriptor, &status) != 0) return errno;
  const bool fits = ReaderBound(slot.Source, status.st_uid, status.st_gid,
                                ReaderBoundExtendedAcl(slot.Descriptor), geteuid(), &mode);
  return fits ? 0 : EACCES;
}

// The old file's owner, ACL, user attributes and mode on the new one.
int TakeOverOld(ReplaceSlot& slot) {
  // Owner first, as a change of owner clears the set-id bits. Where that is not allowed (not our
  // file, a file system without owners) the new file stays ours.
  if (slot.KeepOwner) {
    [[maybe_unused]] const int ignored = fchown(slot.Descriptor, slot.Owner, slot.Group);
  }
  // The access ACL with the mode it implies; the set-id bits go again with the mode below.
  if (perm_copy_fd(slot.Target, slot.Old, slot.Target, slot.Descriptor, nullptr) != 0 &&
      !NotSupported(errno)) {
    return errno;
  }
  if (attr_copy_fd(slot.Target, slot.Old, slot.Target, slot.Descriptor, UserAttributesOnly,
                   nullptr) != 0 &&
      !NotSupported(errno)) {
    return errno;
  }
  mode_t mode = slot.Mode;
  const int failure = BoundReaders(slot, mode);
  if (failure != 0) return failure;
  return fchmod(slot.Descriptor, mode) != 0 ? errno : 0;
}

// A new file keeps the mode it was created with (the directory's default ACL or the umask),
// narrowed only when its readers would reach past the source's.
int NarrowNew(ReplaceSlot& slot) {
  struct stat status;
  if (fstat(slot.Descriptor, &status) != 0) return errno;
  mode_t mode = status.st_mode & 07777;
  const int failure = BoundReaders(slot, mode);
  if (failure != 0) return failure;
  if (mode == (status.st_mode & 07777)) return 0;
  return fchmod(slot.Descriptor, mode) != 0 ? errno : 0;
}

// Owner, ACL, attributes, mode, the data on the disk, a name, and the close: all that can fail
// before the rename.
int Prepare(ReplaceSlot& slot) {
  int failure = 0;
  const bool createdPrivate = !slot.Unnamed && slot.Old < 0;
  if (createdPrivate) failure = CreatedModeApply(slot.Directory, slot.Descriptor, slot.CreatedMode);
  if (failure == 0) failure = slot.Old >= 0 ? TakeOverOld(slot) : NarrowNew(slot);
  if (failure != 0) return failure;
  while (fsync(slot.Descriptor) != 0) {
    if (errno != EINTR) return errno;
  }
  if (slot.Unnamed) {
    failure = LinkUnnamed(slot);
    if (failure != 0) return failure;
  }
  const int result = close(slot.Descriptor);
  failure = errno;
  slot.Descriptor = -1;
  // After EINTR the descriptor is gone on Linux, and the data went with the writes.
  return result != 0 && failure != EINTR ? failure : 0;
}

// An append-only or immutable directory or old file refuses the rename: known now, before any
// file is made. File systems without these flags have none to refuse with.
int RenameRefused(int descriptor) {
  int flags = 0;
  if (ioctl(descriptor, FS_IOC_GETFLAGS, &flags) != 0) return 0;
  return (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0 ? EPERM : 0;
}

// In a sticky directory only the owner of a file, of the directory, or a privileged user may
// rename over it.
int StickyRefused(const ReplaceSlot& slot, const PathWalkEnd& end) {
  struct stat directory;
  if (fstat(slot.Directory, &directory) != 0) return errno;
  const uid_t user = geteuid();
  const bool refused = (directory.st_mode & S_ISVTX) != 0 && end.Exists && user != 0 &&
                       end.Status.st_uid != user && directory.st_uid != user;
  return refused ? EPERM : 0;
}

// What the replacement will need, all looked at before anything is created: a directory and an
// old file that allow the rename, the old file's owner able to read the source.
int LookBeforeCreating(ReplaceSlot& slot, const PathWalkEnd& end) {
  int failure = StickyRefused(slot, end);
  if (failure == 0) failure = RenameRefused(slot.Directory);
  if (failure != 0 || slot.Old < 0) return failure;
  failure = RenameRefused(slot.Old);
  if (failure != 0 || !slot.Bounded) return failure;
  mode_t mode = slot.Mode;
  const bool fits = ReaderBound(slot.Source, slot.Owner, slot.Group,
                                ReaderBoundExtendedAcl(slot.Old), geteuid(), &mode);
  return fits ? 0 : EACCES;
}

// The old file is opened for its ACL and attributes (the very file the walk looked at), the
// directory for reading now, for its sync after the rename: a directory that cannot be synced
// is known before anything is written. One descriptor is let go before the next is taken, and
// the walk's are closed either way.
int OpenOldAndDirectory(ReplaceSlot& slot, PathWalkEnd& end) {
  int failure = 0;
  if (end.Exists) {
    slot.Old = PathWalkOpenFound(end, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    failure = slot.Old < 0 ? errno : 0;
    CtrlBreakCheck();
    close(end.Found);
    end.Found = -1;
  }
  if (failure == 0) {
    do {
      slot.Directory = openat(end.Directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (slot.Directory < 0 && errno == EINTR);
    CtrlBreakCheck();
    failure = slot.Directory < 0 ? errno : 0;
  }
  PathWalkClose(end);
  return failure;
}

// The new file, unnamed where the file system allows: nobody can open it, so a new one is created
// with its final mode at once and its readers narrowed before a byte is written to it. Under a
// name it is private until its text is complete, and then gets what it would have got.
// Returns 0 or the errno.
int CreateNew(ReplaceSlot& slot, mode_t mode) {
  int failure = 0;
  slot.Descriptor = CreateUnnamed(slot, mode);
  if (slot.Descriptor >= 0) {
    slot.Unnamed = true;
  } else if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
    slot.Descriptor = CreateNamed(slot, PrivateMode, &failure);
    slot.CreatedMode = mode;
  } else {
    failure = errno;
  }
  CtrlBreakCheck();
  if (slot.Descriptor < 0) return failure;
  if (slot.Old < 0 && slot.Unnamed) failure = NarrowNew(slot);
  if (failure != 0) ReplaceSlotUnlink(slot);
  return failure;
}

// The begin, its failure an errno.
int Begin(PathWalkEnd& end, const ReaderBoundSource* source, int* slotOut, int* failure) {
  *slotOut = -1;
  *failure = 0;
  int index = 0;
  while (index < ReplaceSlotCount && ReplaceSlots.Slots[index].Used) ++index;
  if (index == ReplaceSlotCount) {
    *failure = EMFILE;
    return -1;
  }
  ReplaceSlot& slot = ReplaceSlots.Slots[index];
  slot = ReplaceSlot{};
  slot.Used = true;
  memcpy(slot.Target, end.Entry, strlen(end.Entry) + 1);
  if (source != nullptr) {
    slot.Bounded = true;
    slot.Source = *source;
  }
  // A new file is created with the widest mode a created file gets, which the directory's
  // default ACL or the umask narrows, and the source's readers narrow once more.
  mode_t createMode = 0666;
  if (end.Exists) {
    // The replacement is the same file to its users, but never carries a set-id bit.
    slot.KeepOwner = end.Status.st_uid != geteuid() || end.Status.st_gid != getegid();
    slot.Owner = end.Status.st_uid;
    slot.Group = end.Status.st_gid;
    slot.Mode = end.Status.st_mode & 07777 & ~static_cast<mode_t>(S_ISUID | S_ISGID);
    createMode = PrivateMode;
  } else if (slot.Bounded) {
    // Not our group in a directory that hands down its own: narrowed again once created.
    ReaderBound(slot.Source, geteuid(), getegid(), false, geteuid(), &createMode);
  }
  *failure = OpenOldAndDirectory(slot, end);
  if (*failure == 0) *failure = LookBeforeCreating(slot, end);
  if (*failure == 0) *failure = CreateNew(slot, createMode);
  if (*failure != 0) {
    ReplaceSlotRelease(slot);
    return -1;
  }
  *slotOut = index;
  return slot.Descriptor;
}

struct ErrnoResult {
  int Failure = 0;  // errno, 0 when the new file is in place and synced
  bool InPlace = false;
};

// Every step that can fail, but the last, comes before the rename.
ErrnoResult Commit(int index) {
  ErrnoResult result;
  if (index < 0 || index >= ReplaceSlotCount || !ReplaceSlots.Slots[index].Used) {
    result.Failure = EBADF;
    return result;
  }
  ReplaceSlot& slot = ReplaceSlots.Slots[index];
  result.Failure = Prepare(slot);
  CtrlBreakCheck();
  if (result.Failure != 0) {
    ReplaceSlotUnlink(slot);
    ReplaceSlotRelease(slot);
    return result;
  }
  // From the rename to the note of the commit no signal may end us: the exit code has to say
  // which of the two files is in place. One that comes meanwhile is taken afterwards.
  const SignalSet before = SignalBlock(SignalSetAll);
  int renamed;
  do {
    renamed = renameat(slot.Directory, slot.Temporary, slot.Directory, slot.Target);
  } while (renamed != 0 && errno == EINTR);
  if (renamed != 0) {
    result.Failure = errno;
    ReplaceSlotUnlink(slot);
  } else {
    slot.Named = 0;
    result.InPlace = true;
    int synced;
    do {
      synced = fsync(slot.Directory);
    } while (synced != 0 && errno == EINTR);
    // Some file systems cannot sync a directory at all; there is nothing more to do then.
    if (synced != 0 && errno != EINVAL) {
      result.Failure = errno;
    } else {
      ProcessNoteOutputCommitted();
    }
  }
  ReplaceSlotRelease(slot);
  SignalSetMask(before);
  CtrlBreakCheck();
  return result;
}

}  // namespace

uint16_t FileReplaceBegin(const FileReplaceTarget& target, intptr_t* handle, int* slot) {
  int failure = 0;
  const int descriptor = Begin(*target.End, target.Source, slot, &failure);
  if (descriptor < 0) return DosErrorFromErrno(failure);
  *handle = descriptor;
  return 0;
}

void FileReplaceWritten(int index, const unsigned char* bytes, size_t count) {
  (void)bytes;  // POSIX writes need no read-back
  if (index < 0 || index >= ReplaceSlotCount || !ReplaceSlots.Slots[index].Used) return;
  ReplaceSlot& slot = ReplaceSlots.Slots[index];
  slot.Written += count;
#ifdef SYNC_FILE_RANGE_WRITE
  if (slot.Written - slot.WrittenBack < EarlyWriteBack) return;
  // Nothing depends on this: a failure shows at the sync, where it did.
  sync_file_range(slot.Descriptor, static_cast<off_t>(slot.WrittenBack),
                  static_cast<off_t>(slot.Written - slot.WrittenBack), SYNC_FILE_RANGE_WRITE);
  slot.WrittenBack = slot.Written;
#endif
}

FileReplaceResult FileReplaceCommit(int slot) {
  const ErrnoResult done = Commit(slot);
  FileReplaceResult result;
  if (done.Failure != 0) result.Error = DosErrorFromErrno(done.Failure);
  result.InPlace = done.InPlace;
  return result;
}
