// The DOS text files' host calls on POSIX: open(2) and friends, a case search of the directory
// for a name that differs only in the case of a-z, and errno as the DOS error number.
#include "platform/text_file_host.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/ctrl_break.h"
#include "platform/dos_error_numbers.h"
#include "platform/posix/dos_errors.h"
#include "platform/posix/file_replace.h"
#include "platform/runtime_error.h"

namespace {

constexpr unsigned long long EarlyWriteBack = 4u << 20;
constexpr size_t PathCapacity = 4096;
constexpr size_t EntryNameCapacity = 256;
constexpr int MaxFilesOpenForReading = 8;

// A file open for reading, known by its identity on disk; file is only compared, never used.
struct OpenForReading {
  const TextFile* file = nullptr;
  dev_t device = 0;
  ino_t inode = 0;
};

struct TextHostState {
  char path[PathCapacity] = {};  // the name that is opened after the case search
  char bestEntry[EntryNameCapacity] = {};
  OpenForReading reading[MaxFilesOpenForReading];
  FileReplaceTarget target;  // of the create in progress
};

TextHostState TextHost;

unsigned char FoldCase(unsigned char ch) {
  return (ch >= 'a' && ch <= 'z') ? static_cast<unsigned char>(ch - 'a' + 'A') : ch;
}

bool SameNameIgnoringCase(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    if (FoldCase(static_cast<unsigned char>(*a)) != FoldCase(static_cast<unsigned char>(*b))) {
      return false;
    }
  }
  return *a == *b;
}

bool HasLetter(const char* text) {
  for (; *text != '\0'; ++text) {
    if ((*text >= 'a' && *text <= 'z') || (*text >= 'A' && *text <= 'Z')) return true;
  }
  return false;
}

int OpenRetrying(const char* path, int flags, mode_t mode = 0) {
  for (;;) {
    int descriptor = open(path, flags, mode);
    CtrlBreakCheck();
    if (descriptor >= 0 || errno != EINTR) return descriptor;
  }
}

// An existing entry in the name's directory whose last component differs from the name's only in
// the case of a-z; of several, the first in byte order. Returns the path to open, or nullptr.
const char* FindCaseVariant(const char* name) {
  size_t nameLength = strlen(name);
  if (nameLength == 0 || nameLength >= PathCapacity) return nullptr;
  const char* slash = strrchr(name, '/');
  const char* base = slash != nullptr ? slash + 1 : name;
  if (*base == '\0' || !HasLetter(base)) return nullptr;

  size_t prefixLength = static_cast<size_t>(base - name);
  memcpy(TextHost.path, name, prefixLength);
  if (prefixLength == 0) {
    TextHost.path[0] = '.';
    TextHost.path[1] = '\0';
  } else {
    // "dir/" opens as "dir/", and "/" as the root.
    TextHost.path[prefixLength] = '\0';
  }

  int descriptor = OpenRetrying(TextHost.path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return nullptr;
  // The directory stream is the one allocation of an open; closedir gives it back.
  DIR* directory = fdopendir(descriptor);
  if (directory == nullptr) {
    close(descriptor);
    CtrlBreakCheck();
    return nullptr;
  }
  bool found = false;
  for (;;) {
    errno = 0;
    const dirent* record = readdir(directory);
    CtrlBreakCheck();
    if (record == nullptr && errno == EINTR) continue;
    if (record == nullptr) break;
    const char* entry = record->d_name;
    if (!SameNameIgnoringCase(entry, base)) continue;
    if (found && strcmp(entry, TextHost.bestEntry) >= 0) continue;
    // Same length as base, which fits the path buffer, so it fits the entry buffer too.
    size_t entryLength = strlen(entry);
    if (entryLength >= EntryNameCapacity) continue;
    memcpy(TextHost.bestEntry, entry, entryLength + 1);
    found = true;
  }
  closedir(directory);
  CtrlBreakCheck();
  if (!found) return nullptr;

  memcpy(TextHost.path, name, prefixLength);
  memcpy(TextHost.path + prefixLength, TextHost.bestEntry, strlen(TextHost.bestEntry) + 1);
  return TextHost.path;
}

void NoteOpenForReading(const TextFile& file, const struct stat& status) {
  for (OpenForReading& entry : TextHost.reading) {
    if (entry.file != nullptr) continue;
    entry = OpenForReading{&file, status.st_dev, status.st_ino};
    return;
  }
}

bool IsOpenForReading(dev_t device, ino_t inode) {
  for (const OpenForReading& entry : TextHost.reading) {
    if (entry.file != nullptr && entry.device == device && entry.inode == inode) return true;
  }
  return false;
}

// A replacement is synced at its close. Its bytes are sent on their way to the disk every few
// MiB already, so that the sync at the close finds little left to wait for and the disk works
// while the copy goes on. Nothing depends on this: a failure shows at the sync, where it did.
void StartWriteBack(TextFile& file) {
#ifdef SYNC_FILE_RANGE_WRITE
  if (file.replacement < 0 || file.written - file.writtenBack < EarlyWriteBack) return;
  sync_file_range(static_cast<int>(file.descriptor), static_cast<off_t>(file.writtenBack),
                  static_cast<off_t>(file.written - file.writtenBack), SYNC_FILE_RANGE_WRITE);
  file.writtenBack = file.written;
#else
  (void)file;
#endif
}

}  // namespace

bool TextHostOpenRead(TextFile& file, const char* name) {
  // Only a disk file is text: opening a FIFO would wait for a writer, a device would never end.
  const char* path = name;
  struct stat status;
  int statResult = stat(path, &status);
  if (statResult != 0 && errno == ENOENT) {
    path = FindCaseVariant(name);
    statResult = path != nullptr ? stat(path, &status) : -1;
  }
  CtrlBreakCheck();
  if (statResult != 0 || !S_ISREG(status.st_mode)) return false;

  // Non-blocking, in case the entry was swapped for a FIFO since: the open must not wait.
  int descriptor = OpenRetrying(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (descriptor < 0) return false;
  statResult = fstat(descriptor, &status);
  CtrlBreakCheck();
  if (statResult != 0 || !S_ISREG(status.st_mode) ||
      fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK) != 0) {
    close(descriptor);
    CtrlBreakCheck();
    return false;
  }
  file.descriptor = descriptor;
  NoteOpenForReading(file, status);
  return true;
}

uint16_t TextHostCreate(TextFile& file, const char* name) {
  // An existing entry of another case is the same file to DOS: rewrite it, make no second one.
  const char* path = name;
  struct stat status;
  int statResult = fstatat(AT_FDCWD, name, &status, AT_SYMLINK_NOFOLLOW);
  int statFailure = errno;
  CtrlBreakCheck();
  if (statResult != 0 && statFailure == ENOENT) {
    const char* variant = FindCaseVariant(name);
    if (variant != nullptr) path = variant;
  }

  FileReplaceTarget& target = TextHost.target;
  int failure = FileReplaceResolve(path, target);
  CtrlBreakCheck();
  if (failure == 0 && target.directory) failure = EISDIR;
  if (failure != 0) return DosErrorFromErrno(failure);
  // Emptying a file that is being read would destroy the very text being copied.
  if (target.exists && IsOpenForReading(target.device, target.inode)) return DosAccessDenied;

  int slot = -1;
  int descriptor;
  if (target.exists && !target.regular) {
    descriptor = OpenRetrying(target.path, O_WRONLY | O_TRUNC | O_CLOEXEC);
    failure = errno;
  } else {
    descriptor = FileReplaceBegin(target, &slot, &failure);
    CtrlBreakCheck();
  }
  if (descriptor < 0) {
    // A missing entry when creating can only be a missing directory on the way.
    return failure == ENOENT ? DosPathNotFound : DosErrorFromErrno(failure);
  }
  file.descriptor = descriptor;
  file.replacement = slot;
  file.written = 0;
  file.writtenBack = 0;
  return 0;
}
TextHostTransfer TextHostRead(TextFile& file, unsigned char* into, size_t size) {
  for (;;) {
    ssize_t got = read(static_cast<int>(file.descriptor), into, size);
    int failure = errno;
    CtrlBreakCheck();
    if (got < 0 && failure == EINTR) continue;
    TextHostTransfer transfer;
    if (got < 0) {
      transfer.error = DosErrorFromErrno(failure);
    } else {
      transfer.count = static_cast<size_t>(got);
    }
    return transfer;
  }
}

TextHostTransfer TextHostWrite(TextFile& file, const unsigned char* from, size_t size) {
  for (;;) {
    ssize_t written = write(static_cast<int>(file.descriptor), from, size);
    int failure = errno;
    CtrlBreakCheck();
    if (written < 0 && failure == EINTR) continue;
    TextHostTransfer transfer;
    if (written < 0) {
      transfer.error = DosErrorFromErrno(failure);
    } else {
      transfer.count = static_cast<size_t>(written);
      file.written += transfer.count;
      StartWriteBack(file);
    }
    return transfer;
  }
}

uint16_t TextHostClose(TextFile& file, bool complete) {
  for (OpenForReading& entry : TextHost.reading) {
    if (entry.file == &file) entry = OpenForReading{};
  }
  const int replacement = file.replacement;
  file.replacement = -1;
  const int descriptor = static_cast<int>(file.descriptor);
  // The new text must be on the disk before its name replaces the old file's.
  int syncFailure = 0;
  if (complete && replacement >= 0) {
    while (fsync(descriptor) != 0) {
      if (errno == EINTR) continue;
      syncFailure = errno;
      break;
    }
  }
  int result = close(descriptor);
  int failure = errno;
  CtrlBreakCheck();
  uint16_t error = 0;
  if (syncFailure != 0) {
    error = DosErrorFromErrno(syncFailure);
  } else if (complete && result != 0 && failure != EINTR) {
    // After EINTR the descriptor is gone on Linux, and the data went with the writes.
    error = DosErrorFromErrno(failure);
  }
  if (replacement < 0) return error;
  if (!complete || error != 0) {
    FileReplaceAbandon(replacement);
    return error;
  }
  failure = FileReplaceCommit(replacement);
  return failure != 0 ? DosErrorFromErrno(failure) : 0;
}
