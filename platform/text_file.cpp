// DOS text files on a POSIX host. Each file streams through its own buffer: a read or write
// system call moves up to a whole buffer, and a line of any length passes in pieces.
#include "platform/text_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/ctrl_break.h"
#include "platform/file_replace.h"
#include "platform/line_scan.h"
#include "platform/runtime_error.h"
#include "platform/view_hook.h"

namespace {

constexpr unsigned char CarriageReturn = 0x0D;
constexpr unsigned char LineFeed = 0x0A;
constexpr unsigned char CtrlZ = 0x1A;

// DOS runtime codes for a file that the program itself uses the wrong way round.
constexpr uint16_t DosFileNotOpen = 103;
constexpr uint16_t DosFileNotOpenForInput = 104;
constexpr uint16_t DosFileNotOpenForOutput = 105;
constexpr uint16_t DosPathNotFound = 3;
constexpr uint16_t DosAccessDenied = 5;
constexpr uint16_t DosDiskFull = 101;

constexpr size_t PlaceCapacity = 320;
constexpr size_t PathCapacity = 4096;
constexpr size_t EntryNameCapacity = 256;
constexpr int MaxFilesOpenForReading = 8;

// A file open for reading, known by its identity on disk; file is only compared, never used.
struct OpenForReading {
  const TextFile* file = nullptr;
  dev_t device = 0;
  ino_t inode = 0;
};

struct TextFilesState {
  // The place of the error raised last; the pending error points at it until the process ends.
  char place[PlaceCapacity] = {};
  char path[PathCapacity] = {};  // the name that is opened after the case search
  char bestEntry[EntryNameCapacity] = {};
  OpenForReading reading[MaxFilesOpenForReading];
  FileReplaceTarget target;  // of the create in progress
};

TextFilesState TextFiles;

void RaiseAt(uint16_t code, const char* verb, const TextFile& file) {
  // A second failure during the same operation must not change the place of the first.
  if (RuntimeErrorPending()) return;
  size_t used = 0;
  for (const char* p = verb; *p != '\0' && used + 1 < PlaceCapacity; ++p) {
    TextFiles.place[used++] = *p;
  }
  if (used + 1 < PlaceCapacity) TextFiles.place[used++] = ' ';
  for (const char* p = file.name; *p != '\0' && used + 1 < PlaceCapacity; ++p) {
    TextFiles.place[used++] = *p;
  }
  TextFiles.place[used] = '\0';
  RuntimeErrorRaise(code, TextFiles.place);
}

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
  memcpy(TextFiles.path, name, prefixLength);
  if (prefixLength == 0) {
    TextFiles.path[0] = '.';
    TextFiles.path[1] = '\0';
  } else {
    // "dir/" opens as "dir/", and "/" as the root.
    TextFiles.path[prefixLength] = '\0';
  }

  int descriptor = OpenRetrying(TextFiles.path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
    if (found && strcmp(entry, TextFiles.bestEntry) >= 0) continue;
    // Same length as base, which fits the path buffer, so it fits the entry buffer too.
    size_t entryLength = strlen(entry);
    if (entryLength >= EntryNameCapacity) continue;
    memcpy(TextFiles.bestEntry, entry, entryLength + 1);
    found = true;
  }
  closedir(directory);
  CtrlBreakCheck();
  if (!found) return nullptr;

  memcpy(TextFiles.path, name, prefixLength);
  memcpy(TextFiles.path + prefixLength, TextFiles.bestEntry, strlen(TextFiles.bestEntry) + 1);
  return TextFiles.path;
}

void NoteOpenForReading(const TextFile& file, const struct stat& status) {
  for (OpenForReading& entry : TextFiles.reading) {
    if (entry.file != nullptr) continue;
    entry = OpenForReading{&file, status.st_dev, status.st_ino};
    return;
  }
}

bool IsOpenForReading(dev_t device, ino_t inode) {
  for (const OpenForReading& entry : TextFiles.reading) {
    if (entry.file != nullptr && entry.device == device && entry.inode == inode) return true;
  }
  return false;
}

void Forget(TextFile& file) {
  for (OpenForReading& entry : TextFiles.reading) {
    if (entry.file == &file) entry = OpenForReading{};
  }
  file.replacement = -1;
  file.descriptor = -1;
  file.start = 0;
  file.end = 0;
  file.skipLineFeed = false;
  file.atPhysicalEnd = false;
}

void Attach(TextFile& file, int descriptor, bool writing, const char* name) {
  Forget(file);
  file.descriptor = descriptor;
  file.writing = writing;
  file.name = name;
}

// Writes the waiting bytes out. On failure the rest is dropped: nothing more reaches the file.
bool Flush(TextFile& file) {
  size_t done = 0;
  while (done < file.end) {
    ssize_t written = write(file.descriptor, file.buffer + done, file.end - done);
    int failure = errno;
    CtrlBreakCheck();
    ViewWorking();
    if (written < 0 && failure == EINTR) continue;
    if (written <= 0) {
      file.end = 0;
      RaiseAt(written == 0 ? DosDiskFull : DosErrorFromErrno(failure), "writing", file);
      return false;
    }
    done += static_cast<size_t>(written);
  }
  file.end = 0;
  return true;
}

// Makes a byte available at start unless the file is exhausted or an error is raised.
bool Fill(TextFile& file) {
  while (file.start == file.end) {
    if (file.atPhysicalEnd) return false;
    ssize_t got = read(file.descriptor, file.buffer, TextFileBufferSize);
    int failure = errno;
    CtrlBreakCheck();
    ViewWorking();
    if (got < 0 && failure == EINTR) continue;
    if (got < 0) {
      RaiseAt(DosErrorFromErrno(failure), "reading", file);
      file.atPhysicalEnd = true;
      file.start = file.end = 0;
      return false;
    }
    file.start = 0;
    file.end = static_cast<size_t>(got);
    if (got == 0) file.atPhysicalEnd = true;
  }
  return true;
}

// The next byte to read, after dropping the one LF that belongs to a CR already read.
bool NextByte(TextFile& file) {
  for (;;) {
    if (!Fill(file)) return false;
    if (!file.skipLineFeed) return true;
    file.skipLineFeed = false;
    if (file.buffer[file.start] == LineFeed) ++file.start;
  }
}

bool ReadyForInput(TextFile& file, const char* verb) {
  if (RuntimeErrorPending()) return false;
  if (file.descriptor < 0) {
    RaiseAt(DosFileNotOpen, verb, file);
    return false;
  }
  if (file.writing) {
    RaiseAt(DosFileNotOpenForInput, verb, file);
    return false;
  }
  return true;
}

bool ReadyForOutput(TextFile& file) {
  if (RuntimeErrorPending()) return false;
  if (file.descriptor < 0) {
    RaiseAt(DosFileNotOpen, "writing", file);
    return false;
  }
  if (!file.writing) {
    RaiseAt(DosFileNotOpenForOutput, "writing", file);
    return false;
  }
  return true;
}

}  // namespace

bool TextOpenRead(TextFile& file, const char* name) {
  if (RuntimeErrorPending()) return false;
  if (file.descriptor >= 0) TextClose(file);
  if (RuntimeErrorPending()) return false;
  file.name = name;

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
  Attach(file, descriptor, false, name);
  NoteOpenForReading(file, status);
  return true;
}

void TextCreate(TextFile& file, const char* name) {
  if (RuntimeErrorPending()) return;
  if (file.descriptor >= 0) TextClose(file);
  if (RuntimeErrorPending()) return;
  Forget(file);
  file.writing = true;
  file.name = name;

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

  FileReplaceTarget& target = TextFiles.target;
  int failure = FileReplaceResolve(path, target);
  CtrlBreakCheck();
  if (failure == 0 && target.directory) failure = EISDIR;
  if (failure != 0) {
    RaiseAt(DosErrorFromErrno(failure), "creating", file);
    return;
  }
  // Emptying a file that is being read would destroy the very text being copied.
  if (target.exists && IsOpenForReading(target.device, target.inode)) {
    RaiseAt(DosAccessDenied, "creating", file);
    return;
  }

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
    RaiseAt(failure == ENOENT ? DosPathNotFound : DosErrorFromErrno(failure), "creating", file);
    return;
  }
  Attach(file, descriptor, true, name);
  file.replacement = slot;
}

TextPiece TextReadPiece(TextFile& file) {
  TextPiece piece;
  if (!ReadyForInput(file, "reading")) return piece;
  if (!NextByte(file)) return piece;

  const unsigned char* from = file.buffer + file.start;
  const unsigned char* limit = file.buffer + file.end;
  const unsigned char* at = FindLineStop(from, limit);

  piece.data = from;
  piece.length = static_cast<size_t>(at - from);
  if (at == limit) {
    // The line goes on past the buffer; the next piece continues it.
    file.start = file.end;
    piece.lineComplete = false;
    return piece;
  }
  file.start = static_cast<size_t>(at - file.buffer);
  if (*at == CarriageReturn) {
    ++file.start;
    file.skipLineFeed = true;
  } else if (*at == LineFeed) {
    ++file.start;
  }
  // A Ctrl-Z stays where it is: it ends every further line too.
  return piece;
}

bool TextEof(TextFile& file) {
  if (!ReadyForInput(file, "reading")) return true;
  if (!NextByte(file)) return true;
  return file.buffer[file.start] == CtrlZ;
}

TextBuffered TextPeek(TextFile& file) {
  TextBuffered buffered;
  if (!ReadyForInput(file, "reading")) return buffered;
  if (!NextByte(file)) return buffered;
  buffered.data = file.buffer + file.start;
  buffered.length = file.end - file.start;
  return buffered;
}

void TextSkip(TextFile& file, size_t count) {
  if (count == 0) return;
  const TextBuffered shown = TextPeek(file);
  if (count > shown.length) count = shown.length;
  if (count == 0) return;
  file.start += count;
  file.skipLineFeed = file.buffer[file.start - 1] == CarriageReturn;
}

void TextWrite(TextFile& file, const unsigned char* data, size_t length) {
  if (!ReadyForOutput(file)) return;
  while (length > 0) {
    if (file.end == TextFileBufferSize && !Flush(file)) return;
    size_t room = TextFileBufferSize - file.end;
    size_t take = length < room ? length : room;
    memcpy(file.buffer + file.end, data, take);
    file.end += take;
    data += take;
    length -= take;
  }
}

void TextWriteLineEnd(TextFile& file) {
  static constexpr unsigned char LineEnd[2] = {CarriageReturn, LineFeed};
  TextWrite(file, LineEnd, sizeof LineEnd);
}

void TextWriteLine(TextFile& file, const unsigned char* data, size_t length) {
  TextWrite(file, data, length);
  TextWriteLineEnd(file);
}

size_t TextWriteRoom(const TextFile& file) {
  if (RuntimeErrorPending() || file.descriptor < 0 || !file.writing) return 0;
  return TextFileBufferSize - file.end;
}

void TextClose(TextFile& file) {
  if (file.descriptor < 0 || RuntimeErrorPending()) return;
  const int replacement = file.replacement;
  bool flushed = !file.writing || Flush(file);
  // The new text must be on the disk before its name replaces the old file's.
  int syncFailure = 0;
  if (flushed && replacement >= 0) {
    while (fsync(file.descriptor) != 0) {
      if (errno == EINTR) continue;
      syncFailure = errno;
      break;
    }
  }
  int result = close(file.descriptor);
  int failure = errno;
  Forget(file);
  CtrlBreakCheck();
  if (syncFailure != 0) {
    RaiseAt(DosErrorFromErrno(syncFailure), "closing", file);
  } else if (flushed && result != 0 && failure != EINTR) {
    // After EINTR the descriptor is gone on Linux, and the data went with the writes.
    RaiseAt(DosErrorFromErrno(failure), "closing", file);
  }
  if (replacement < 0) return;
  if (RuntimeErrorPending()) {
    FileReplaceAbandon(replacement);
    return;
  }
  failure = FileReplaceCommit(replacement);
  if (failure != 0) RaiseAt(DosErrorFromErrno(failure), "closing", file);
}
