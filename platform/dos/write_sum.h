#pragma once
// What a file was written with, to check it against when it is read back: two running sums over
// its bytes taken as 32-bit little-endian words (the last one padded with zeros), the second the
// sum of the first after each word, so that a block lost, zeroed or moved changes them. A word
// costs two additions: on a 386 a fraction of a CRC's work a byte, where the check runs over
// every byte twice. The byte count is kept beside it.
#include <cstddef>
#include <cstdint>

// All zero at the start.
struct WriteSum {
  uint32_t Words = 0;     // the sum of the words
  uint32_t Weighted = 0;  // the sum of the running sums
  uint32_t Partial = 0;   // the bytes of a word not yet complete, low first
  uint8_t PartialBytes = 0;
};

// More bytes of the same file, in any pieces.
void WriteSumAdd(WriteSum& sum, const unsigned char* bytes, size_t count);

// Whether two sums of whole files are the same, their last words padded.
bool WriteSumSame(WriteSum a, WriteSum b);
