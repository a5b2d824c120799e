// The DOS text files' host calls on DOS itself: handles of int 21h, the error numbers as DOS
// returns them. Names are DOS names: DOS finds them regardless of case.
#include "platform/text_file_host.h"

#include "platform/ctrl_break.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/file_replace_target.h"
#include "platform/dos_error_numbers.h"
#include "platform/dos_names.h"
#include "platform/file_replace.h"
#include "platform/text_file.h"

namespace {

constexpr uint8_t OpenForReading = 0x00;
constexpr int MaxFilesOpenForReading = 4;
constexpr uint16_t MaxTransfer = 0xFFF0;

struct TextHostState {
  const char* Reading[MaxFilesOpenForReading] = {};  // the names of the files open for reading
};

TextHostState TextHost;

bool IsOpenForReading(const char* name) {
  for (const char* open : TextHost.Reading) {
    if (open != nullptr && DosSameName(open, name)) return true;
  }
  return false;
}

void NoteReading(const char* name) {
  for (const char*& open : TextHost.Reading) {
    if (open == nullptr) {
      open = name;
      return;
    }
  }
}

void ForgetReading(const char* name) {
  for (const char*& open : TextHost.Reading) {
    if (open == name) {
      open = nullptr;
      return;
    }
  }
}

uint16_t Clamp(size_t size) {
  return size > MaxTransfer ? MaxTransfer : static_cast<uint16_t>(size);
}

}  // namespace

uint16_t TextHostOpenRead(TextFile& file, const char* name) {
  const DosFileResult opened = DosOpen(name, OpenForReading);
  CtrlBreakCheck();
  if (opened.Error != 0) return opened.Error;
  // A device (CON, AUX, ...) is no text file: it would never end.
  if (DosIsDevice(opened.Value)) {
    DosClose(opened.Value);
    CtrlBreakCheck();
    return DosAccessDenied;
  }
  file.Descriptor = opened.Value;
  NoteReading(name);
  return 0;
}

uint16_t TextHostCreate(TextFile& file, const char* name) {
  // What DOS's own create refuses: a directory, a read-only file, a volume label.
  const DosFileResult existing = DosGetAttributes(name);
  CtrlBreakCheck();
  constexpr uint16_t Refused = DosAttributeReadOnly | DosAttributeDirectory | DosAttributeVolume;
  if (existing.Error == 0 && (existing.Value & Refused) != 0) return DosAccessDenied;
  // A disk fault is the create's failure; a missing file or path is for the create to find.
  if (existing.Error >= DosDiskFaultBase) return existing.Error;
  // Emptying a file that is being read would destroy the very text being copied.
  if (IsOpenForReading(name)) return DosAccessDenied;

  // The buffer is flushed by the commit: it holds the read-back.
  const FileReplaceTarget target{name, file.Buffer, Clamp(TextFileBufferSize)};
  intptr_t handle = -1;
  int slot = -1;
  const uint16_t error = FileReplaceBegin(target, &handle, &slot);
  CtrlBreakCheck();
  if (error != 0) return error;
  file.Descriptor = handle;
  file.HostSlot = slot;
  return 0;
}

TextHostTransfer TextHostRead(TextFile& file, unsigned char* into, size_t size) {
  const DosFileResult got = DosRead(static_cast<uint16_t>(file.Descriptor), into, Clamp(size));
  CtrlBreakCheck();
  TextHostTransfer transfer;
  transfer.Error = got.Error;
  transfer.Count = got.Value;
  return transfer;
}

TextHostTransfer TextHostWrite(TextFile& file, const unsigned char* from, size_t size) {
  TextHostTransfer transfer;
  // A write of no bytes would cut the file at its position.
  if (size == 0) return transfer;
  const uint16_t asked = Clamp(size);
  const DosFileResult written = DosWrite(static_cast<uint16_t>(file.Descriptor), from, asked);
  CtrlBreakCheck();
  transfer.Error = written.Error;
  transfer.Count = written.Value;
  if (file.HostSlot >= 0 && transfer.Error == 0)
    FileReplaceWritten(file.HostSlot, from, written.Value);
  // Fewer bytes than asked: the disk is full.
  if (transfer.Error == 0 && transfer.Count < asked) transfer.Error = DosDiskFull;
  return transfer;
}

TextHostClosed TextHostClose(TextFile& file, bool complete) {
  if (!file.Writing) ForgetReading(file.Name);
  TextHostClosed closed;
  const int replacement = file.HostSlot;
  if (replacement >= 0) {
    // The replacement owns its handle: the commit brings it to the disk and closes it.
    if (complete) {
      closed.Error = FileReplaceCommit(replacement).Error;
    } else {
      FileReplaceAbandon(replacement);
      CtrlBreakCheck();
    }
    return closed;
  }
  const uint16_t closeError = DosClose(static_cast<uint16_t>(file.Descriptor));
  CtrlBreakCheck();
  if (complete) closed.Error = closeError;
  return closed;
}
