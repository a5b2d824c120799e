#pragma once
// DOS text files: lines end in CR, CR LF or LF (one LF right after a CR belongs to that CR),
// Ctrl-Z (1Ah) ends the text, lines are written with CR LF. A line of any length is read and
// written whole, streamed through the file's fixed buffer in pieces. File names are found
// regardless of the case of a-z, as on DOS.
#include <cstddef>
#include <cstdint>

// Per host: DOS has a 64 KiB segment for everything.
#ifndef RZ_TEXT_FILE_BUFFER_SIZE
#define RZ_TEXT_FILE_BUFFER_SIZE (128 * 1024)
#endif
constexpr size_t TextFileBufferSize = RZ_TEXT_FILE_BUFFER_SIZE;

struct TextFile {
  intptr_t Descriptor = -1;  // the host's handle (a POSIX descriptor, a Windows HANDLE); -1: closed
  bool Writing = false;
  int HostSlot = -1;          // the host's own record of the open file (a replacement's), or -1
  bool SkipLineFeed = false;  // the last line ended in CR: one LF right after it is skipped
  bool AtPhysicalEnd = false;
  const char* Name = "";     // as the program named it, for the runtime error report
  uint16_t OpenFailure = 0;  // why the last TextOpenRead failed: its DOS error number
  size_t Start = 0;          // reading: first unread byte; writing: unused
  size_t End = 0;            // reading: bytes in the buffer; writing: bytes waiting
  unsigned char Buffer[TextFileBufferSize];
};

// One piece of the current line: data points into the file's buffer and stays valid until the
// next operation on the file. LineComplete is true on the last piece of the line.
struct TextPiece {
  const unsigned char* Data = nullptr;
  size_t Length = 0;
  bool LineComplete = true;
};

// Opens an existing disk file for reading; false when it cannot be opened. Anything but a
// regular file (a directory, FIFO, device or socket) counts as not openable and is never
// opened, and so does a name reached through a symbolic link of another user, or one whose
// directory cannot be searched. Leaves a pending error only when it is open and standard output
// or standard error is that very file: access denied, and those streams get nothing more.
// file.OpenFailure tells why it could not be opened.
bool TextOpenRead(TextFile& file, const char* name);
// Creates the file for writing, or empties it when it exists. Failure: pending error. The
// name is followed through symbolic links of our own user or of root, never of another user
// (access denied); a disk file is never overwritten in place: the new text replaces it only at
// a close without error, whole and on disk, and until then the old file stays as it was (also
// when the process ends any other way). A character device or FIFO that the name itself is,
// not through a link, is written directly; a block device never. A file that is open for
// reading here cannot be created: access denied.
void TextCreate(TextFile& file, const char* name);

// The next piece of the current line. Nothing left: an empty, complete line.
TextPiece TextReadPiece(TextFile& file);
// True when no character is left or the next one is Ctrl-Z.
bool TextEof(TextFile& file);

// The bytes buffered in a file being read, as they are: data points into the file's buffer and
// stays valid until the next operation on the file.
struct TextBuffered {
  const unsigned char* Data = nullptr;
  size_t Length = 0;
};

// For copying many lines at once (see scan/scan_lines.h): the bytes buffered now, after
// dropping the one LF that belongs to a CR already read; reads only when none are buffered.
// Consumes nothing.
TextBuffered TextPeek(TextFile& file);
// Consumes the first count bytes of what TextPeek shows (at most all of them). A CR skipped
// last ends a line: one LF right after it is dropped, as by the reads. A Ctrl-Z ends the text
// only for the reads; the caller stops in front of it.
void TextSkip(TextFile& file, size_t count);

struct TextAhead {
  const unsigned char* Data = nullptr;
  size_t Length = 0;
  bool ToTheEnd = false;  // nothing follows these bytes in the file
};

// For looking ahead without consuming: what TextPeek shows, with at least wanted bytes (at most
// the buffer's size) when the file has them, reading only for that (0: never); the buffered bytes
// move to the front of the buffer to make room for the read. A failed read is not raised here: the
// bytes shown are then fewer, and the reads that follow meet the failure themselves.
TextAhead TextLookAhead(TextFile& file, size_t wanted);

void TextWrite(TextFile& file, const unsigned char* data, size_t length);
void TextWriteLineEnd(TextFile& file);  // CR LF
void TextWriteLine(TextFile& file, const unsigned char* data, size_t length);
// Writes whole lines that each end in the byte lineEnd (LF or CR) with CR LF instead, as
// TextWriteLine would write each of them.
void TextWriteLinesWithCrLf(TextFile& file, const unsigned char* data, size_t length,
                            unsigned char lineEnd);
// How many bytes TextWrite takes now before it has to write to the disk; 0 while an error is
// pending or the file is not open for writing.
size_t TextWriteRoom(const TextFile& file);

// Flushes (when writing) and closes. A file created on disk is then synced and renamed over
// the old one; a failure after that rename (the sync of its directory) is raised at "syncing
// the directory of the new" file, the new file being in place. Closing a closed file does
// nothing.
void TextClose(TextFile& file);
