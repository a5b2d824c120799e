// The DOS text files' host calls on POSIX: the name walked from the board directory's
// descriptor (platform/posix/path_walk.h), openat(2) and friends, and errno as the DOS error
// number.
#include "platform/text_file_host.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/ctrl_break.h"
#include "platform/dos_error_numbers.h"
#include "platform/file_replace.h"
#include "platform/posix/dos_errors.h"
#include "platform/posix/file_replace_target.h"
#include "platform/posix/path_walk.h"
#include "platform/text_file.h"

namespace {

constexpr int MaxFilesOpenForReading = 8;

// A file open for reading, known by its identity on disk; file is only compared, never used.
struct OpenForReading {
  const TextFile* File = nullptr;
  dev_t Device = 0;
  ino_t Inode = 0;
  ReaderBoundSource Readers;  // who may read it: who may read what is made of it
};

struct TextHostState {
  OpenForReading Reading[MaxFilesOpenForReading];
  PathWalkEnd Walked;  // of the open in progress
};

TextHostState TextHost;

void NoteOpenForReading(const TextFile& file, int descriptor, const struct stat& status) {
  for (OpenForReading& entry : TextHost.Reading) {
    if (entry.File != nullptr) continue;
    entry = OpenForReading{&file, status.st_dev, status.st_ino, ReaderBoundOf(descriptor, status)};
    return;
  }
}

// The bytes of a new file come from the files open for reading (VBBS.BAS): the first of them.
const ReaderBoundSource* SourceReaders() {
  for (const OpenForReading& entry : TextHost.Reading) {
    if (entry.File != nullptr) return &entry.Readers;
  }
  return nullptr;
}

bool IsOpenForReading(dev_t device, ino_t inode) {
  for (const OpenForReading& entry : TextHost.Reading) {
    if (entry.File != nullptr && entry.Device == device && entry.Inode == inode) return true;
  }
  return false;
}

// A character device or FIFO that the name itself is: written directly, as DOS writes a device.
// Through a link it could be anything of anyone's; a block device is a disk and never written.
int OpenDevice(const PathWalkEnd& end, int& failure) {
  const mode_t type = end.Status.st_mode & S_IFMT;
  if (end.ThroughLink || (type != S_IFCHR && type != S_IFIFO)) {
    failure = EACCES;
    return -1;
  }
  const int descriptor = PathWalkOpenFound(end, O_WRONLY);
  if (descriptor < 0) failure = errno;
  return descriptor;
}

uint16_t CreateAtWalkedEntry(TextFile& file) {
  PathWalkEnd& end = TextHost.Walked;
  if (end.Exists && S_ISDIR(end.Status.st_mode)) return DosErrorFromErrno(EISDIR);
  // Emptying a file that is being read would destroy the very text being copied.
  if (end.Exists && IsOpenForReading(end.Status.st_dev, end.Status.st_ino)) return DosAccessDenied;
  if (end.Exists && !S_ISREG(end.Status.st_mode)) {
    int failure = 0;
    const int descriptor = OpenDevice(end, failure);
    if (descriptor < 0) return DosErrorFromErrno(failure);
    file.Descriptor = descriptor;
    return 0;
  }
  intptr_t handle = -1;
  int slot = -1;
  const uint16_t error = FileReplaceBegin(FileReplaceTarget{&end, SourceReaders()}, &handle, &slot);
  if (error != 0) return error;
  file.Descriptor = handle;
  file.HostSlot = slot;
  return 0;
}

}  // namespace

uint16_t TextHostOpenRead(TextFile& file, const char* name) {
  PathWalkEnd& end = TextHost.Walked;
  const int failure = PathWalk(name, end);
  // Only a disk file is text: opening a FIFO would wait for a writer, a device would never end.
  if (failure != 0 || !end.Exists || !S_ISREG(end.Status.st_mode)) {
    const bool exists = end.Exists;
    PathWalkClose(end);
    return failure != 0 ? DosErrorFromErrno(failure) : !exists ? DosFileNotFound : DosAccessDenied;
  }
  // The file that was looked at, never a FIFO laid in its place since; non-blocking all the same.
  const int descriptor = PathWalkOpenFound(end, O_RDONLY | O_NONBLOCK);
  const int openFailure = errno;
  PathWalkClose(end);
  if (descriptor < 0) return DosErrorFromErrno(openFailure);
  struct stat status;
  const int statResult = fstat(descriptor, &status);
  const int statFailure = errno;
  CtrlBreakCheck();
  if (statResult != 0 || !S_ISREG(status.st_mode) ||
      fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK) != 0) {
    close(descriptor);
    CtrlBreakCheck();
    return statResult != 0 ? DosErrorFromErrno(statFailure) : DosAccessDenied;
  }
  file.Descriptor = descriptor;
  NoteOpenForReading(file, descriptor, status);
  return 0;
}

uint16_t TextHostCreate(TextFile& file, const char* name) {
  // An existing entry of another case is the same file to DOS: rewrite it, make no second one.
  int failure = PathWalk(name, TextHost.Walked);
  CtrlBreakCheck();
  // A missing entry on the way can only be a missing directory.
  uint16_t error = failure == ENOENT ? DosPathNotFound
                   : failure != 0    ? DosErrorFromErrno(failure)
                                     : CreateAtWalkedEntry(file);
  PathWalkClose(TextHost.Walked);
  return error;
}

TextHostTransfer TextHostRead(TextFile& file, unsigned char* into, size_t size) {
  for (;;) {
    ssize_t got = read(static_cast<int>(file.Descriptor), into, size);
    int failure = errno;
    CtrlBreakCheck();
    if (got < 0 && failure == EINTR) continue;
    TextHostTransfer transfer;
    if (got < 0) {
      transfer.Error = DosErrorFromErrno(failure);
    } else {
      transfer.Count = static_cast<size_t>(got);
    }
    return transfer;
  }
}

TextHostTransfer TextHostWrite(TextFile& file, const unsigned char* from, size_t size) {
  for (;;) {
    ssize_t written = write(static_cast<int>(file.Descriptor), from, size);
    int failure = errno;
    CtrlBreakCheck();
    if (written < 0 && failure == EINTR) continue;
    TextHostTransfer transfer;
    if (written < 0) {
      transfer.Error = DosErrorFromErrno(failure);
    } else {
      transfer.Count = static_cast<size_t>(written);
      FileReplaceWritten(file.HostSlot, from, transfer.Count);
    }
    return transfer;
  }
}

TextHostClosed TextHostClose(TextFile& file, bool complete) {
  for (OpenForReading& entry : TextHost.Reading) {
    if (entry.File == &file) entry = OpenForReading{};
  }
  TextHostClosed closed;
  const int slot = file.HostSlot;
  if (slot >= 0) {
    // The replacement owns its descriptor: the commit syncs and closes it before the rename.
    if (!complete) {
      FileReplaceAbandon(slot);
      return closed;
    }
    const FileReplaceResult result = FileReplaceCommit(slot);
    closed.Error = result.Error;
    closed.InPlace = result.InPlace;
    return closed;
  }
  const int result = close(static_cast<int>(file.Descriptor));
  const int failure = errno;
  CtrlBreakCheck();
  // After EINTR the descriptor is gone on Linux, and the data went with the writes.
  if (complete && result != 0 && failure != EINTR) closed.Error = DosErrorFromErrno(failure);
  return closed;
}
