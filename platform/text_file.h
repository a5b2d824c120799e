#pragma once
// DOS text files: lines end in CR, CR LF or LF (one LF right after a CR belongs to that CR),
// Ctrl-Z (1Ah) ends the text, lines are written with CR LF. A line of any length is read and
// written whole, streamed through the file's fixed buffer in pieces. File names are found
// regardless of the case of a-z, as on DOS.
#include <cstddef>
#include <cstdint>

constexpr size_t TextFileBufferSize = 128 * 1024;

struct TextFile {
  int descriptor = -1;
  bool writing = false;
  bool skipLineFeed = false;  // the last line ended in CR: one LF right after it is skipped
  bool atPhysicalEnd = false;
  const char* name = "";      // as the program named it, for the runtime error report
  size_t start = 0;           // reading: first unread byte; writing: unused
  size_t end = 0;             // reading: bytes in the buffer; writing: bytes waiting
  unsigned char buffer[TextFileBufferSize];
};

// One piece of the current line: data points into the file's buffer and stays valid until the
// next operation on the file. lineComplete is true on the last piece of the line.
struct TextPiece {
  const unsigned char* data = nullptr;
  size_t length = 0;
  bool lineComplete = true;
};

// Opens an existing file for reading; false when it cannot be opened (a directory included).
// Never leaves a pending error.
bool TextOpenRead(TextFile& file, const char* name);
// Creates the file for writing, or empties it when it exists. Failure: pending error.
void TextCreate(TextFile& file, const char* name);

// The next piece of the current line. Nothing left: an empty, complete line.
TextPiece TextReadPiece(TextFile& file);
// True when no character is left or the next one is Ctrl-Z.
bool TextEof(TextFile& file);

void TextWrite(TextFile& file, const unsigned char* data, size_t length);
void TextWriteLineEnd(TextFile& file);  // CR LF
void TextWriteLine(TextFile& file, const unsigned char* data, size_t length);

// Flushes (when writing) and closes. Closing a closed file does nothing.
void TextClose(TextFile& file);
