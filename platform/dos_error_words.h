#pragma once
// The DOS error numbers in words, for the report on standard error: what happened, and what the
// user can do about it. One table for every host that has that stream (not DOS, where it is the
// screen and the number alone is shown).
#include <cstdint>

struct DosErrorWords {
  const char* Happened;  // "the disk is full or a file-size limit was reached"
  const char* Remedy;    // "make room and run rzpatch again", or "" when there is nothing to do
};

DosErrorWords DosErrorInWords(uint16_t number);
