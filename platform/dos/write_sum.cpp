// The sums a word at a time, with the 386's string load: seven instructions for two words.
#include "platform/dos/write_sum.h"

namespace {

// The order matters: Weighted must take in Words after the new word is added. Words 1 then 2 give
// 3 and 4, while 2 then 1 give 3 and 5. Both sums wrap modulo 2^32.
void AddWord(WriteSum& sum, uint32_t word) {
  sum.Words += word;
  sum.Weighted += sum.Words;
}

void AddByte(WriteSum& sum, unsigned char byte) {
  sum.Partial |= static_cast<uint32_t>(byte) << (8 * sum.PartialBytes);
  if (++sum.PartialBytes < 4) return;
  AddWord(sum, sum.Partial);
  sum.Partial = 0;
  sum.PartialBytes = 0;
}

// count whole words from at on, two a turn of the loop.
void AddWords(WriteSum& sum, const unsigned char* at, size_t count) {
  if (count % 2 != 0) {
    uint32_t word;
    __builtin_memcpy(&word, at, sizeof word);
    AddWord(sum, word);
    at += sizeof word;
  }
  size_t pairs = count / 2;
  // The loop instruction decrements before it tests, so a count of zero would wrap and run on far
  // past the data.
  if (pairs == 0) return;
  uint32_t words = sum.Words;
  uint32_t weighted = sum.Weighted;
  asm("1:\n\t"
      "lodsl\n\t"
      "addl %%eax, %[words]\n\t"
      "addl %[words], %[weighted]\n\t"
      "lodsl\n\t"
      "addl %%eax, %[words]\n\t"
      "addl %[words], %[weighted]\n\t"
      "loop 1b"
      : [words] "+r"(words), [weighted] "+r"(weighted), "+S"(at), "+c"(pairs)
      :
      : "eax", "memory", "cc");
  sum.Words = words;
  sum.Weighted = weighted;
}

}  // namespace

void WriteSumAdd(WriteSum& sum, const unsigned char* bytes, size_t count) {
  // Completes a word begun by an earlier call first, so word boundaries follow the file and not
  // the pieces. After a piece of 3 bytes, a piece of 6 gives one byte here, one whole word, and
  // one byte left over.
  while (count > 0 && sum.PartialBytes != 0) {
    AddByte(sum, *bytes++);
    --count;
  }
  AddWords(sum, bytes, count / 4);
  bytes += count / 4 * 4;
  for (size_t i = 0; i < count % 4; ++i) AddByte(sum, bytes[i]);
}

// The sums are copies, so padding them leaves the caller's free to take more bytes.
bool WriteSumSame(WriteSum a, WriteSum b) {
  if (a.PartialBytes != 0) AddWord(a, a.Partial);
  if (b.PartialBytes != 0) AddWord(b, b.Partial);
  return a.Words == b.Words && a.Weighted == b.Weighted;
}
