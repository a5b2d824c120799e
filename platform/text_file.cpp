// DOS text files, the same on every host: the line rules and the buffers. Each file streams
// through its own buffer: a host read or write moves up to a whole buffer, and a line of any
// length passes in pieces. The host calls are in text_file_host.h.
#include "platform/text_file.h"

#include <cstdint>
#include <cstring>

#include "platform/control_bytes.h"
#include "platform/dos_error_numbers.h"
#include "platform/process.h"
#include "platform/runtime_error.h"
#include "platform/text_file_host.h"
#include "platform/view_hook.h"
#include "scan/scan_lines.h"

namespace {

constexpr size_t PlaceCapacity = 320;

struct TextFilesState {
  // The place of the error raised last; the pending error points at it until the process ends.
  char Place[PlaceCapacity] = {};
  // The file created for writing and not yet closed: on any failure it stays as it was.
  const char* Replacing = nullptr;
};

TextFilesState TextFiles;

void RaiseAt(uint16_t code, const char* verb, const TextFile& file, bool replaced = false) {
  // A second failure during the same operation must not change the place of the first.
  if (RuntimeErrorPending()) return;
  size_t used = 0;
  for (const char* p = verb; *p != '\0' && used + 1 < PlaceCapacity; ++p) {
    TextFiles.Place[used++] = *p;
  }
  if (used + 1 < PlaceCapacity) TextFiles.Place[used++] = ' ';
  for (const char* p = file.Name; *p != '\0' && used + 1 < PlaceCapacity; ++p) {
    TextFiles.Place[used++] = *p;
  }
  TextFiles.Place[used] = '\0';
  RuntimeErrorRaise(code, TextFiles.Place, RuntimeErrorLeaves{TextFiles.Replacing, replaced});
}

void Forget(TextFile& file) {
  file.HostSlot = -1;
  file.Descriptor = -1;
  file.Start = 0;
  file.End = 0;
  file.SkipLineFeed = false;
  file.AtPhysicalEnd = false;
}

// Writes the waiting bytes out. On failure the rest is dropped: nothing more reaches the file.
bool Flush(TextFile& file) {
  size_t done = 0;
  while (done < file.End) {
    const TextHostTransfer written = TextHostWrite(file, file.Buffer + done, file.End - done);
    ViewWorking();
    if (written.Error != 0 || written.Count == 0) {
      file.End = 0;
      RaiseAt(written.Error != 0 ? written.Error : DosDiskFull, "writing", file);
      return false;
    }
    done += written.Count;
  }
  file.End = 0;
  return true;
}

// Makes a byte available at start unless the file is exhausted or an error is raised.
bool Fill(TextFile& file) {
  while (file.Start == file.End) {
    if (file.AtPhysicalEnd) return false;
    const TextHostTransfer got = TextHostRead(file, file.Buffer, TextFileBufferSize);
    ViewWorking();
    if (got.Error != 0) {
      RaiseAt(got.Error, "reading", file);
      file.AtPhysicalEnd = true;
      file.Start = file.End = 0;
      return false;
    }
    file.Start = 0;
    file.End = got.Count;
    if (got.Count == 0) file.AtPhysicalEnd = true;
  }
  return true;
}

// With a byte at start: drops the one LF that belongs to a CR already read.
void DropLineFeedOfCr(TextFile& file) {
  file.SkipLineFeed = false;
  if (file.Buffer[file.Start] == LineFeed) ++file.Start;
}

// The next byte to read, after dropping the one LF that belongs to a CR already read.
bool NextByte(TextFile& file) {
  for (;;) {
    if (!Fill(file)) return false;
    if (!file.SkipLineFeed) return true;
    DropLineFeedOfCr(file);
  }
}

bool ReadyForInput(TextFile& file, const char* verb) {
  if (RuntimeErrorPending()) return false;
  if (file.Descriptor < 0) {
    RaiseAt(DosInvalidHandle, verb, file);
    return false;
  }
  if (file.Writing) {
    RaiseAt(DosInvalidHandle, verb, file);
    return false;
  }
  return true;
}

bool ReadyForOutput(TextFile& file) {
  if (RuntimeErrorPending()) return false;
  if (file.Descriptor < 0) {
    RaiseAt(DosInvalidHandle, "writing", file);
    return false;
  }
  if (!file.Writing) {
    RaiseAt(DosInvalidHandle, "writing", file);
    return false;
  }
  return true;
}

}  // namespace

bool TextOpenRead(TextFile& file, const char* name) {
  if (RuntimeErrorPending()) return false;
  if (file.Descriptor >= 0) TextClose(file);
  if (RuntimeErrorPending()) return false;
  file.Name = name;
  Forget(file);
  file.OpenFailure = TextHostOpenRead(file, name);
  if (file.OpenFailure != 0) return false;
  file.Writing = false;
  // Output appended to the very file being read (rzpatch >> VBBS.BAS) would change the text
  // being copied: that stream gets nothing, and the error ends the run before anything is made.
  const unsigned onto = ProcessStreamsOnto(file.Descriptor);
  if ((onto & ProcessStandardOutput) != 0) {
    RaiseAt(DosAccessDenied, "writing stdout to", file);
  } else if (onto != 0) {
    RaiseAt(DosAccessDenied, "writing stderr to", file);
  }
  return true;
}

void TextCreate(TextFile& file, const char* name) {
  if (RuntimeErrorPending()) return;
  if (file.Descriptor >= 0) TextClose(file);
  if (RuntimeErrorPending()) return;
  Forget(file);
  file.Writing = true;
  file.Name = name;
  TextFiles.Replacing = name;
  const uint16_t failure = TextHostCreate(file, name);
  if (failure != 0) {
    file.Descriptor = -1;
    RaiseAt(failure, "creating", file);
  }
}

TextPiece TextReadPiece(TextFile& file) {
  TextPiece piece;
  if (!ReadyForInput(file, "reading")) return piece;
  if (!NextByte(file)) return piece;

  const unsigned char* from = file.Buffer + file.Start;
  const unsigned char* limit = file.Buffer + file.End;
  const unsigned char* at = FindLineStop(from, limit);

  piece.Data = from;
  piece.Length = static_cast<size_t>(at - from);
  if (at == limit) {
    // The line goes on past the buffer; the next piece continues it.
    file.Start = file.End;
    piece.LineComplete = false;
    return piece;
  }
  file.Start = static_cast<size_t>(at - file.Buffer);
  if (*at == CarriageReturn) {
    ++file.Start;
    file.SkipLineFeed = true;
  } else if (*at == LineFeed) {
    ++file.Start;
  }
  // A Ctrl-Z stays where it is: it ends every further line too.
  return piece;
}

bool TextEof(TextFile& file) {
  if (!ReadyForInput(file, "reading")) return true;
  if (!NextByte(file)) return true;
  return file.Buffer[file.Start] == CtrlZ;
}

TextBuffered TextPeek(TextFile& file) {
  TextBuffered buffered;
  if (!ReadyForInput(file, "reading")) return buffered;
  if (!NextByte(file)) return buffered;
  buffered.Data = file.Buffer + file.Start;
  buffered.Length = file.End - file.Start;
  return buffered;
}

void TextSkip(TextFile& file, size_t count) {
  if (count == 0) return;
  const TextBuffered shown = TextPeek(file);
  if (count > shown.Length) count = shown.Length;
  if (count == 0) return;
  file.Start += count;
  file.SkipLineFeed = file.Buffer[file.Start - 1] == CarriageReturn;
}

TextAhead TextLookAhead(TextFile& file, size_t wanted) {
  TextAhead ahead;
  if (RuntimeErrorPending() || file.Descriptor < 0 || file.Writing) return ahead;
  if (wanted > TextFileBufferSize - 1) wanted = TextFileBufferSize - 1;
  // One byte more while the LF of a CR already read may still come first.
  const size_t needed = wanted + (file.SkipLineFeed ? 1 : 0);
  if (wanted > 0 && file.End - file.Start < needed && !file.AtPhysicalEnd) {
    memmove(file.Buffer, file.Buffer + file.Start, file.End - file.Start);
    file.End -= file.Start;
    file.Start = 0;
    while (file.End < needed) {
      const TextHostTransfer got =
          TextHostRead(file, file.Buffer + file.End, TextFileBufferSize - file.End);
      ViewWorking();
      if (got.Error != 0) break;
      if (got.Count == 0) {
        file.AtPhysicalEnd = true;
        break;
      }
      file.End += got.Count;
    }
  }
  if (file.SkipLineFeed && file.Start < file.End) DropLineFeedOfCr(file);
  ahead.Data = file.Buffer + file.Start;
  ahead.Length = file.End - file.Start;
  ahead.ToTheEnd = file.AtPhysicalEnd;
  return ahead;
}

void TextWrite(TextFile& file, const unsigned char* data, size_t length) {
  if (!ReadyForOutput(file)) return;
  while (length > 0) {
    if (file.End == TextFileBufferSize && !Flush(file)) return;
    size_t room = TextFileBufferSize - file.End;
    size_t take = length < room ? length : room;
    memcpy(file.Buffer + file.End, data, take);
    file.End += take;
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

void TextWriteLinesWithCrLf(TextFile& file, const unsigned char* data, size_t length,
                            unsigned char lineEnd) {
  if (!ReadyForOutput(file)) return;
  // At most twice as long when written; when that fits, in one go, else line by line.
  const size_t room = TextFileBufferSize - file.End;
  if (length <= room / 2) {
    file.End += CopyWithCrLf(data, length, lineEnd, file.Buffer + file.End, room);
    return;
  }
  const unsigned char* line = data;
  const unsigned char* const end = data + length;
  while (line < end) {
    const auto* stop =
        static_cast<const unsigned char*>(memchr(line, lineEnd, static_cast<size_t>(end - line)));
    if (stop == nullptr) stop = end;
    TextWriteLine(file, line, static_cast<size_t>(stop - line));
    line = stop + 1;
  }
}

size_t TextWriteRoom(const TextFile& file) {
  if (RuntimeErrorPending() || file.Descriptor < 0 || !file.Writing) return 0;
  return TextFileBufferSize - file.End;
}

void TextClose(TextFile& file) {
  if (file.Descriptor < 0 || RuntimeErrorPending()) return;
  bool flushed = !file.Writing || Flush(file);
  const TextHostClosed closed = TextHostClose(file, flushed);
  Forget(file);
  if (closed.Error != 0) {
    RaiseAt(closed.Error, closed.InPlace ? "syncing the directory of the new" : "closing", file,
            closed.InPlace);
  } else if (file.Writing && TextFiles.Replacing == file.Name) {
    TextFiles.Replacing = nullptr;
  }
}
