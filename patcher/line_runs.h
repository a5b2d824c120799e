#pragma once
// Runs of whole lines copied at once. Most lines of a source can neither arm nor trigger: the
// copy loop would only copy them and step the spinner. So the whole lines already buffered, up
// to the first that could hold the pattern still looked for, can go over together.
#include <cstddef>

#include "patcher/contains_text.h"
#include "platform/line_scan.h"
#include "platform/text_file.h"

// Whole lines to copy at once: their bytes, line ends included, and how many they are.
struct LineRun {
  size_t length = 0;
  size_t lines = 0;
};

// The whole lines at the start of data that end in the given way, up to the first line in
// which the pattern occurs as plain text; the line test can only find it in such a line. At
// the AVX2 level (platform/simd_level.h) in one pass of its own (patcher/scan_avx2.h),
// else by the plain search, which gives the same results.
LineRun LinesBeforePattern(const TextPattern& pattern, const unsigned char* data, size_t length,
                           TextLineEnd end);
// The plain search: the whole lines of a window, then the pattern in them.
LineRun LinesBeforePatternPlain(const TextPattern& pattern, const unsigned char* data,
                                size_t length, TextLineEnd end);

// Copies the whole lines buffered in input, up to the first that could hold the pattern, to
// output with CR LF, and returns how many they were. The lines of a run all end in the same
// way: CR LF lines go out as they are, LF or CR lines with CR LF, in one write each. Mixed
// line ends, a partial line and a Ctrl-Z are left to the line-by-line copy. The run never
// reads, and stops short of the end of output's buffer: it never reaches the disk, so a failing
// read or write comes at the same line as line by line.
size_t CopyLinesBeforePattern(TextFile& input, TextFile& output, const TextPattern& pattern);
