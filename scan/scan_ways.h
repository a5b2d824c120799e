#pragma once
// The ways of the byte scans, one table per level of vector instructions; the portable one in
// scan_lines.cpp, the others in scan_lines_x86_strings.cpp, scan_lines_sse2.cpp and
// scan_lines_avx2.cpp, which a build without them (RZ_NO_X86_STRINGS, RZ_NO_SSE2, or a host that
// is not x86) leaves out. scan/scan_level.cpp
// chooses the table in use.
#include <cstddef>

#include "scan/scan_level.h"
#include "scan/scan_lines.h"

struct LineScanWays {
  SimdLevel Level;
  const unsigned char* (*FindLineStop)(const unsigned char* at, const unsigned char* limit);
  TextLineRun (*WholeLines)(const unsigned char* data, size_t length, TextLineEnd end);
  size_t (*CopyWithCrLf)(const unsigned char* data, size_t length, unsigned char lineEnd,
                         unsigned char* out, size_t capacity);
  size_t (*FindText)(const TextPattern& pattern, const unsigned char* data, size_t length);
  LineRun (*LinesBeforePattern)(const TextPattern& pattern, const unsigned char* data,
                                size_t length, TextLineEnd end);
};

extern const LineScanWays LineScansPortable;
#ifdef RZ_SCAN_X86_STRINGS
extern const LineScanWays LineScansX86Strings;
#endif
#ifdef RZ_SIMD_SSE2
extern const LineScanWays LineScansSse2;
// The AVX2 level takes the runs of whole lines sixteen bytes at a time too.
TextLineRun TextWholeLinesSse2(const unsigned char* data, size_t length, TextLineEnd end);
#endif
#ifdef RZ_SIMD_AVX2
extern const LineScanWays LineScansAvx2;
#endif

// The table of the level in use (SimdLevelUse).
const LineScanWays& LineScansInUse();

// The byte loops from at on, for the vector ways to finish with: TextWholeLines with run
// holding the lines before at, and CopyWithCrLf writing at out + written.
TextLineRun TextWholeLinesFrom(const unsigned char* data, size_t length, TextLineEnd end, size_t at,
                               TextLineRun run);
size_t CopyWithCrLfFrom(const unsigned char* data, size_t length, unsigned char lineEnd,
                        unsigned char* out, size_t at, size_t written);
