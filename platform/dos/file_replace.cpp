// The safe replace on DOS: a temporary "RZTMPnnn.$$$" beside the target, created only where
// nothing holds that name (so nothing of the user's is ever emptied), committed to the disk and
// read back against the size and the sums of what was written, then the old file deleted and the
// temporary renamed. Reading back catches drives that lose a write without failing it (DOSBox's
// host drives drop the last buffer's error on a full disk; its FAT images accept writes they have
// no cluster for).
#include "platform/file_replace.h"

#include <cstddef>

#include "platform/ctrl_break.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/file_replace_target.h"
#include "platform/dos/replace_slots.h"
#include "platform/dos/write_sum.h"
#include "platform/dos_error_numbers.h"
#include "platform/process.h"

namespace {

constexpr int MaxTries = 1000;

size_t Copy(char* to, const char* from, size_t capacity) {
  size_t length = 0;
  while (from[length] != '\0' && length + 1 < capacity) {
    to[length] = from[length];
    ++length;
  }
  to[length] = '\0';
  return length;
}

// The directory part of the name: up to its last '\', '/' or drive colon.
size_t DirectoryLength(const char* name) {
  size_t length = 0;
  for (size_t i = 0; name[i] != '\0'; ++i) {
    if (name[i] == '\\' || name[i] == '/' || name[i] == ':') length = i + 1;
  }
  return length;
}

void NameTemporary(PendingReplace& entry, const char* target, int number) {
  size_t length = DirectoryLength(target);
  if (length + 13 > ReplaceNameCapacity) length = 0;
  for (size_t i = 0; i < length; ++i) entry.Temporary[i] = target[i];
  const char stem[] = "RZTMP";
  for (size_t i = 0; i < 5; ++i) entry.Temporary[length++] = stem[i];
  entry.Temporary[length++] = static_cast<char>('0' + number / 100);
  entry.Temporary[length++] = static_cast<char>('0' + number / 10 % 10);
  entry.Temporary[length++] = static_cast<char>('0' + number % 10);
  Copy(entry.Temporary + length, ".$$$", 5);
}

}  // namespace

uint16_t FileReplaceBegin(const FileReplaceTarget& replaced, intptr_t* handle, int* slot) {
  const char* target = replaced.Name;
  int free = -1;
  for (int i = 0; i < ReplaceSlotCount; ++i) {
    if (!ReplaceSlots.Pending[i].Used) {
      free = i;
      break;
    }
  }
  if (free < 0) return DosTooManyOpenFiles;
  PendingReplace& entry = ReplaceSlots.Pending[free];
  // No DOS name is this long.
  if (Copy(entry.Target, target, ReplaceNameCapacity) + 1 >= ReplaceNameCapacity) {
    return DosPathNotFound;
  }
  for (int number = 0; number < MaxTries; ++number) {
    NameTemporary(entry, target, number);
    const DosFileResult created = DosCreateNew(entry.Temporary);
    if (created.Error == DosErrorFileExists) continue;
    // Whatever holds the name (a directory, a hidden file) is not ours: the next name.
    if (created.Error != 0 && DosGetAttributes(entry.Temporary).Error == 0) continue;
    if (created.Error != 0) return created.Error;
    entry.Used = true;
    entry.Handle = created.Value + 1;
    entry.Scratch = replaced.Scratch;
    entry.ScratchSize = replaced.ScratchSize;
    *slot = free;
    *handle = created.Value;
    return 0;
  }
  return DosErrorFileExists;
}

void FileReplaceWritten(int slot, const unsigned char* bytes, size_t count) {
  if (slot < 0 || slot >= ReplaceSlotCount) return;
  PendingReplace& entry = ReplaceSlots.Pending[slot];
  entry.Written += count;
  WriteSumAdd(entry.Sum, bytes, count);
}

namespace {

constexpr uint8_t OpenForReading = 0x00;

// The closed temporary opened again and read whole into the entry's scratch: 0 when it holds
// exactly what was written, a full disk's 101 when its size or sums differ, or the error of the
// open or of a read.
uint16_t Verify(PendingReplace& entry) {
  unsigned char* scratch = entry.Scratch;
  const uint16_t scratchSize = entry.ScratchSize;
  const DosFileResult opened = DosOpen(entry.Temporary, OpenForReading);
  if (opened.Error != 0) return opened.Error;
  entry.Handle = opened.Value + 1;  // closed by the abandon if the run ends in between
  uint32_t size = 0;
  WriteSum sum;
  uint16_t error = 0;
  // One byte past what was written is enough to know the file is longer: a drive whose file
  // never ends (a broken cluster chain) must not keep the read-back going.
  while (size <= entry.Written) {
    const uint32_t wanted = entry.Written + 1 - size;
    const auto count = static_cast<uint16_t>(wanted < scratchSize ? wanted : scratchSize);
    const DosFileResult got = DosRead(opened.Value, scratch, count);
    CtrlBreakCheck();
    if (got.Error != 0) {
      error = got.Error;
      break;
    }
    if (got.Value == 0) break;
    size += got.Value;
    WriteSumAdd(sum, scratch, got.Value);
  }
  const uint16_t closed = DosClose(opened.Value);
  entry.Handle = 0;
  if (error == 0) error = closed;
  if (error == 0 && (size != entry.Written || !WriteSumSame(sum, entry.Sum))) error = DosDiskFull;
  return error;
}

// Every step before the rename: the temporary on the disk, closed and read back, and the old file
// gone. 0, or the error of the step that failed.
uint16_t MakeReady(PendingReplace& entry) {
  const auto handle = static_cast<uint16_t>(entry.Handle - 1);
  uint16_t error = DosCommit(handle);
  const uint16_t closeError = DosClose(handle);
  entry.Handle = 0;
  CtrlBreakCheck();
  if (error == 0) error = closeError;
  if (error == 0) error = Verify(entry);
  if (error != 0) return error;
  const DosFileResult existing = DosGetAttributes(entry.Target);
  // Only a missing old file may be passed over: any other failure (a disk fault) leaves it.
  if (existing.Error == DosFileNotFound) return 0;
  return existing.Error != 0 ? existing.Error : DosDelete(entry.Target);
}

// The temporary is brought to the disk and closed, read back into scratch, and only when it
// holds exactly the bytes written does the old file go and the temporary take its name (101 when
// the read-back differs). On failure before the old file was deleted the temporary is gone and
// the target as it was.
uint16_t Commit(int slot) {
  PendingReplace& entry = ReplaceSlots.Pending[slot];
  const uint16_t error = MakeReady(entry);
  if (error != 0) {
    FileReplaceAbandon(slot);
    return error;
  }
  const uint16_t renamed = DosRename(entry.Temporary, entry.Target);
  // After a failed rename the old file is gone already: the new one stays under the
  // temporary's name rather than being lost too.
  entry = PendingReplace{};
  return renamed;
}

}  // namespace

FileReplaceResult FileReplaceCommit(int slot) {
  FileReplaceResult result;
  result.Error = Commit(slot);
  if (result.Error == 0) ProcessNoteOutputCommitted();
  return result;
}
