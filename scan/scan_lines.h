#pragma once
// The byte scans under the DOS text files and the copy loop, apart from any file: where a line
// stops, runs of whole lines that all end the same way, lines copied with CR LF, where a
// pattern lies, and the whole lines before it. Each has a portable byte loop; where the build
// targets x86 the scans in use take sixteen or thirty-two bytes at a time with SSE2 or AVX2
// (scan/scan_level.h) and give the same results.
#include <cstddef>
#include <cstdint>

#include "scan/scan_pattern.h"

// The first CR, LF or Ctrl-Z in [at, limit), or limit.
const unsigned char* FindLineStop(const unsigned char* at, const unsigned char* limit);
const unsigned char* FindLineStopPortable(const unsigned char* at, const unsigned char* limit);

// Whole lines at the start of data, such as the bytes buffered in a text file, that all end the
// same way: in CR LF, in LF alone, or in CR (where an LF right after the last CR still belongs
// to it, as for the reads). A Ctrl-Z or any other line end stops the run. For CR LF, a CR as
// the last byte is left out, as its LF may follow.
enum class TextLineEnd : uint8_t { CrLf, Lf, Cr };
enum class TextRunStop : uint8_t {
  DataEnd,      // the data ran out: more lines of the run may follow it
  ForeignStop,  // before the data's end, a Ctrl-Z, or a CR or LF that ends no line the run's way
};
struct TextLineRun {
  size_t Length = 0;  // bytes of the lines, their line ends included
  size_t Lines = 0;
  TextRunStop StoppedBy = TextRunStop::DataEnd;
};
TextLineRun TextWholeLines(const unsigned char* data, size_t length, TextLineEnd end);
TextLineRun TextWholeLinesPortable(const unsigned char* data, size_t length, TextLineEnd end);

// Copies data to out with every lineEnd byte written as CR LF instead, and returns the bytes
// written. out holds capacity bytes, at least the copy's size: length and one byte more for
// each lineEnd byte. Bytes of out past the copy may be changed.
size_t CopyWithCrLf(const unsigned char* data, size_t length, unsigned char lineEnd,
                    unsigned char* out, size_t capacity);
size_t CopyWithCrLfPortable(const unsigned char* data, size_t length, unsigned char lineEnd,
                            unsigned char* out);

// Where the first occurrence of the pattern in data begins, a-z folded, or length when there
// is none.
size_t FindText(const TextPattern& pattern, const unsigned char* data, size_t length);
size_t FindTextPortable(const TextPattern& pattern, const unsigned char* data, size_t length);

// The whole lines at the start of data that end in the given way, up to the first line in
// which the pattern occurs (FindText); the lines before it cannot hold the pattern. The pattern
// is text of one line: it holds no CR, LF or Ctrl-Z. The plain
// way looks at windows of whole lines, then for the pattern in them.
LineRun LinesBeforePattern(const TextPattern& pattern, const unsigned char* data, size_t length,
                           TextLineEnd end);
LineRun LinesBeforePatternPlain(const TextPattern& pattern, const unsigned char* data,
                                size_t length, TextLineEnd end);
