#pragma once
// The case-insensitive (a-z only) line test that finds the anchor. A mismatch restarts the
// match without testing the breaking character again, so "CCASE "RC"" does not contain
// "CASE "RC"". The scan is kept as a small state so that a line can be fed in pieces.
#include <cstddef>
#include <cstdint>

#include "platform/short_string.h"
#include "scan/scan_pattern.h"

struct TextMatch {
  uint8_t Matched = 0;  // characters of the pattern matched so far
  bool Found = false;   // an occurrence was completed
};

// Feeds more characters of the same line; pattern must not be empty. lineEnds tells that this
// piece ends the line: the partial match at its end is then not worked out (matched is 0).
void ContainsTextFeed(TextMatch& match, const TextPattern& pattern, const unsigned char* data,
                      size_t length, bool lineEnds = false);
// The same, preparing the pattern on each call.
void ContainsTextFeed(TextMatch& match, const ShortText& pattern, const unsigned char* data,
                      size_t length);

bool ContainsText(ShortText line, ShortText pattern);
