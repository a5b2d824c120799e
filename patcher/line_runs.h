#pragma once
// Runs of whole lines copied at once. Most lines of a source can neither arm nor trigger: the
// copy loop would only copy them and step the spinner. So the whole lines already buffered, up
// to the first that could hold the pattern still looked for, can go over together.
#include <cstddef>

#include "platform/text_file.h"
#include "scan/scan_pattern.h"

// Copies the whole lines buffered in input, up to the first that could hold the pattern, to
// output with CR LF, and returns how many they were. The lines of a run all end in the same
// way: CR LF lines go out as they are, LF or CR lines with CR LF, in one write each. Mixed
// line ends, a partial line and a Ctrl-Z are left to the line-by-line copy. The run never
// reads, and stops short of the end of output's buffer: it never reaches the disk, so a failing
// read or write comes at the same line as line by line.
size_t CopyLinesBeforePattern(TextFile& input, TextFile& output, const TextPattern& pattern);
