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
  char place[PlaceCapacity] = {};
  // The file created for writing and not yet closed: on any failure it stays as it was.
  const char* replacing = nullptr;
};

TextFilesState TextFiles;

void RaiseAt(uint16_t code, const char* verb, const TextFile& file, bool replaced = false) {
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
  RuntimeErrorRaise(code, TextFiles.place, RuntimeErrorLeaves{TextFiles.replacing, replaced});
}

void Forget(TextFile& file) {
  file.hostSlot = -1;
  file.descriptor = -1;
  file.start = 0;
  file.end = 0;
  file.skipLineFeed = false;
  file.atPhysicalEnd = false;
}

// Writes the waiting bytes out. On failure the rest is dropped: nothing more reaches the file.
bool Flush(TextFile& file) {
  size_t done = 0;
  while (done < file.end) {
    const TextHostTransfer written = TextHostWrite(file, file.buffer + done, file.end - done);
    ViewWorking();
    if (written.error != 0 || written.count == 0) {
      file.end = 0;
      RaiseAt(written.error != 0 ? written.error : DosDiskFull, "writing", file);
      return false;
    }
    done += written.count;
  }
  file.end = 0;
  return true;
}

// Makes a byte available at start unless the file is exhausted or an error is raised.
bool Fill(TextFile& file) {
  while (file.start == file.end) {
    if (file.atPhysicalEnd) return false;
    const TextHostTransfer got = TextHostRead(file, file.buffer, TextFileBufferSize);
    ViewWorking();
    if (got.error != 0) {
      RaiseAt(got.error, "reading", file);
      file.atPhysicalEnd = true;
      file.start = file.end = 0;
      return false;
    }
    file.start = 0;
    file.end = got.count;
    if (got.count == 0) file.atPhysicalEnd = true;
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
    RaiseAt(DosInvalidHandle, verb, file);
    return false;
  }
  if (file.writing) {
    RaiseAt(DosInvalidHandle, verb, file);
    return false;
  }
  return true;
}

bool ReadyForOutput(TextFile& file) {
  if (RuntimeErrorPending()) return false;
  if (file.descriptor < 0) {
    RaiseAt(DosInvalidHandle, "writing", file);
    return false;
  }
  if (!file.writing) {
    RaiseAt(DosInvalidHandle, "writing", file);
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
  Forget(file);
  file.openFailure = TextHostOpenRead(file, name);
  if (file.openFailure != 0) return false;
  file.writing = false;
  // Output appended to the very file being read (rzpatch >> VBBS.BAS) would change the text
  // being copied: that stream gets nothing, and the error ends the run before anything is made.
  const unsigned onto = ProcessStreamsOnto(file.descriptor);
  if ((onto & ProcessStandardOutput) != 0) {
    RaiseAt(DosAccessDenied, "writing stdout to", file);
  } else if (onto != 0) {
    RaiseAt(DosAccessDenied, "writing stderr to", file);
  }
  return true;
}

void TextCreate(TextFile& file, const char* name) {
  if (RuntimeErrorPending()) return;
  if (file.descriptor >= 0) TextClose(file);
  if (RuntimeErrorPending()) return;
  Forget(file);
  file.writing = true;
  file.name = name;
  TextFiles.replacing = name;
  const uint16_t failure = TextHostCreate(file, name);
  if (failure != 0) {
    file.descriptor = -1;
    RaiseAt(failure, "creating", file);
  }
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

TextAhead TextLookAhead(TextFile& file, size_t wanted) {
  TextAhead ahead;
  if (RuntimeErrorPending() || file.descriptor < 0 || file.writing) return ahead;
  if (wanted > TextFileBufferSize - 1) wanted = TextFileBufferSize - 1;
  // One byte more while the LF of a CR already read may still come first.
  const size_t needed = wanted + (file.skipLineFeed ? 1 : 0);
  if (wanted > 0 && file.end - file.start < needed && !file.atPhysicalEnd) {
    memmove(file.buffer, file.buffer + file.start, file.end - file.start);
    file.end -= file.start;
    file.start = 0;
    while (file.end < needed) {
      const TextHostTransfer got =
          TextHostRead(file, file.buffer + file.end, TextFileBufferSize - file.end);
      ViewWorking();
      if (got.error != 0) break;
      if (got.count == 0) {
        file.atPhysicalEnd = true;
        break;
      }
      file.end += got.count;
    }
  }
  if (file.skipLineFeed && file.start < file.end) {
    file.skipLineFeed = false;
    if (file.buffer[file.start] == LineFeed) ++file.start;
  }
  ahead.data = file.buffer + file.start;
  ahead.length = file.end - file.start;
  ahead.toTheEnd = file.atPhysicalEnd;
  return ahead;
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

void TextWriteLinesWithCrLf(TextFile& file, const unsigned char* data, size_t length,
                            unsigned char lineEnd) {
  if (!ReadyForOutput(file)) return;
  // At most twice as long when written; when that fits, in one go, else line by line.
  const size_t room = TextFileBufferSize - file.end;
  if (length <= room / 2) {
    file.end += CopyWithCrLf(data, length, lineEnd, file.buffer + file.end, room);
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
  if (RuntimeErrorPending() || file.descriptor < 0 || !file.writing) return 0;
  return TextFileBufferSize - file.end;
}

void TextClose(TextFile& file) {
  if (file.descriptor < 0 || RuntimeErrorPending()) return;
  bool flushed = !file.writing || Flush(file);
  const TextHostClosed closed = TextHostClose(file, flushed);
  Forget(file);
  if (closed.error != 0) {
    RaiseAt(closed.error, closed.inPlace ? "syncing the directory of the new" : "closing", file,
            closed.inPlace);
  } else if (file.writing && TextFiles.replacing == file.name) {
    TextFiles.replacing = nullptr;
  }
}
