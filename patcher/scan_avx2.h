#pragma once
// The AVX2 way of the pattern search and of the search for runs of whole lines, thirty-two
// bytes at a time. Only for the AVX2 level (platform/simd_level.h): FindText and
// LinesBeforePattern call them there, and their results are those of the plain ways.
#include <cstddef>

#include "patcher/contains_text.h"
#include "patcher/line_runs.h"
#include "platform/line_scan.h"

size_t FindTextAvx2(const TextPattern& pattern, const unsigned char* data, size_t length);
LineRun LinesBeforePatternAvx2(const TextPattern& pattern, const unsigned char* data, size_t length,
                               TextLineEnd end);
