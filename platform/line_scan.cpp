// The line scans. The vector ways only take the blocks of bytes that they can settle whole and
// leave the rest to the byte loops, so all ways share every decision at the edges.
#include "platform/line_scan.h"

#include <cstring>

#include "platform/simd_level.h"

#ifdef RZ_SIMD_SSE2
#include <emmintrin.h>
#endif
#ifdef RZ_SIMD_AVX2
#include <immintrin.h>
#endif

namespace {

constexpr unsigned char CarriageReturn = 0x0D;
constexpr unsigned char LineFeed = 0x0A;
constexpr unsigned char CtrlZ = 0x1A;
// Only the vector levels write it whole.
[[maybe_unused]] constexpr unsigned char LineEnd[2] = {CarriageReturn, LineFeed};

// The byte loop of TextWholeLines from at on, with run holding the lines before at.
TextLineRun WholeLinesFrom(const unsigned char* data, size_t length, TextLineEnd end, size_t at,
                           TextLineRun run) {
  const bool crLf = end == TextLineEnd::CrLf;
  const unsigned char endByte = end == TextLineEnd::Cr ? CarriageReturn : LineFeed;
  bool afterCarriageReturn = crLf && at > 0 && data[at - 1] == CarriageReturn;
  for (; at < length; ++at) {
    const unsigned char ch = data[at];
    if (ch == endByte && afterCarriageReturn == crLf) {
      ++run.lines;
      run.length = at + 1;
      afterCarriageReturn = false;
    } else if (ch == LineFeed || ch == CtrlZ || afterCarriageReturn ||
               (ch == CarriageReturn && !crLf)) {
      run.stoppedBy = TextRunStop::ForeignStop;
      return run;
    } else {
      afterCarriageReturn = ch == CarriageReturn;
    }
  }
  return run;
}

// The byte loop of CopyWithCrLf from at on, writing at out + written.
size_t CopyWithCrLfFrom(const unsigned char* data, size_t length, unsigned char lineEnd,
                        unsigned char* out, size_t at, size_t written) {
  for (; at < length; ++at) {
    if (data[at] == lineEnd) {
      out[written++] = CarriageReturn;
      out[written++] = LineFeed;
    } else {
      out[written++] = data[at];
    }
  }
  return written;
}

#ifdef RZ_SIMD_SSE2
inline __m128i Load16(const unsigned char* at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

inline __m128i Same(__m128i bytes, unsigned char value) {
  return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(value)));
}

// The sum of the sixteen bytes.
inline size_t SumOfBytes(__m128i bytes) {
  const __m128i halves = _mm_sad_epu8(bytes, _mm_setzero_si128());
  return static_cast<size_t>(_mm_cvtsi128_si32(halves)) +
         static_cast<size_t>(_mm_cvtsi128_si32(_mm_srli_si128(halves, 8)));
}

const unsigned char* FindLineStopSse2(const unsigned char* at, const unsigned char* limit) {
  for (; limit - at >= 16; at += 16) {
    const __m128i bytes = Load16(at);
    const __m128i stops = _mm_or_si128(
        _mm_or_si128(Same(bytes, CarriageReturn), Same(bytes, LineFeed)), Same(bytes, CtrlZ));
    const unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(stops));
    if (bits != 0) return at + __builtin_ctz(bits);
  }
  return FindLineStopPortable(at, limit);
}

TextLineRun WholeLinesSse2(const unsigned char* data, size_t length, TextLineEnd end) {
  // Sixteen bytes at a time while they hold sound lines only; a block with anything else is
  // left to the byte loop. The line ends are counted in the bytes of a vector.
  TextLineRun run;
  size_t at = 0;
  __m128i counts = _mm_setzero_si128();
  unsigned countedBlocks = 0;  // each byte of counts holds at most 255
  __m128i lastCarriageReturns = _mm_setzero_si128();
  size_t lastEndsAt = 0;
  unsigned lastEnds = 0;  // bit k: byte lastEndsAt + k ends a line
  for (; at + 16 <= length; at += 16) {
    const __m128i bytes = Load16(data + at);
    const __m128i isCarriageReturn = Same(bytes, CarriageReturn);
    const __m128i isLineFeed = Same(bytes, LineFeed);
    __m128i ends = isLineFeed;
    __m128i faults = Same(bytes, CtrlZ);
    if (end == TextLineEnd::CrLf) {
      // Where the byte before is a CR there must be an LF, and nowhere else.
      const __m128i afterCarriageReturns = _mm_or_si128(_mm_slli_si128(isCarriageReturn, 1),
                                                        _mm_srli_si128(lastCarriageReturns, 15));
      faults = _mm_or_si128(faults, _mm_xor_si128(isLineFeed, afterCarriageReturns));
    } else if (end == TextLineEnd::Lf) {
      faults = _mm_or_si128(faults, isCarriageReturn);
    } else {
      ends = isCarriageReturn;
      faults = _mm_or_si128(faults, isLineFeed);
    }
    if (_mm_movemask_epi8(faults) != 0) break;
    const unsigned endBits = static_cast<unsigned>(_mm_movemask_epi8(ends));
    lastEndsAt = endBits != 0 ? at : lastEndsAt;
    lastEnds = endBits != 0 ? endBits : lastEnds;
    counts = _mm_sub_epi8(counts, ends);  // ends are bytes of all ones, that is -1
    if (++countedBlocks == 255) {
      run.lines += SumOfBytes(counts);
      counts = _mm_setzero_si128();
      countedBlocks = 0;
    }
    lastCarriageReturns = isCarriageReturn;
  }
  run.lines += SumOfBytes(counts);
  if (lastEnds != 0) run.length = lastEndsAt + 32u - static_cast<size_t>(__builtin_clz(lastEnds));
  return WholeLinesFrom(data, length, end, at, run);
}
// Each block of sixteen is copied whole, then its line ends are written into place: a piece
// between two of them is stored with a whole block's width and the next piece overwrites the
// rest. Only while both sides have two blocks to spare.
size_t CopyWithCrLfSse2(const unsigned char* data, size_t length, unsigned char lineEnd,
                        unsigned char* out, size_t capacity) {
  const __m128i lineEnds = _mm_set1_epi8(static_cast<char>(lineEnd));
  size_t at = 0;
  size_t written = 0;
  for (; at + 32 <= length && written + 64 <= capacity; at += 16) {
    const __m128i bytes = Load16(data + at);
    unsigned ends = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lineEnds)));
    if (ends == 0) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + written), bytes);
      written += 16;
      continue;
    }
    unsigned from = 0;  // the piece of the block not yet written
    for (; ends != 0; ends &= ends - 1) {
      const unsigned stop = static_cast<unsigned>(__builtin_ctz(ends));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + written), Load16(data + at + from));
      written += stop - from;
      memcpy(out + written, LineEnd, 2);
      written += 2;
      from = stop + 1;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + written), Load16(data + at + from));
    written += 16 - from;
  }
  return CopyWithCrLfFrom(data, length, lineEnd, out, at, written);
}
#endif

#ifdef RZ_SIMD_AVX2
RZ_AVX2_FUNCTION inline __m256i Load32(const unsigned char* at) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

RZ_AVX2_FUNCTION inline unsigned Where(__m256i bytes, unsigned char value) {
  return static_cast<unsigned>(
      _mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(static_cast<char>(value)))));
}

RZ_AVX2_FUNCTION const unsigned char* FindLineStopAvx2(const unsigned char* at,
                                                       const unsigned char* limit) {
  const __m256i carriageReturns = _mm256_set1_epi8(static_cast<char>(CarriageReturn));
  const __m256i lineFeeds = _mm256_set1_epi8(static_cast<char>(LineFeed));
  const __m256i ctrlZs = _mm256_set1_epi8(static_cast<char>(CtrlZ));
  auto stops = [&](const unsigned char* block) RZ_AVX2_FUNCTION {
    const __m256i bytes = Load32(block);
    return _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(bytes, carriageReturns),
                                           _mm256_cmpeq_epi8(bytes, lineFeeds)),
                           _mm256_cmpeq_epi8(bytes, ctrlZs));
  };
  // Sixty-four bytes at a time while none stops the line.
  for (; limit - at >= 64; at += 64) {
    if (_mm256_movemask_epi8(_mm256_or_si256(stops(at), stops(at + 32))) != 0) break;
  }
  for (; limit - at >= 32; at += 32) {
    const unsigned bits = static_cast<unsigned>(_mm256_movemask_epi8(stops(at)));
    if (bits != 0) return at + __builtin_ctz(bits);
  }
  return FindLineStopPortable(at, limit);
}

// Each block of thirty-two is copied whole, then its line ends are written into place: a piece
// between two of them is stored with a whole block's width and the next piece overwrites the
// rest. Only while both sides have two blocks to spare.
RZ_AVX2_FUNCTION size_t CopyWithCrLfAvx2(const unsigned char* data, size_t length,
                                         unsigned char lineEnd, unsigned char* out,
                                         size_t capacity) {
  size_t at = 0;
  size_t written = 0;
  for (; at + 64 <= length && written + 128 <= capacity; at += 32) {
    const __m256i bytes = Load32(data + at);
    unsigned ends = Where(bytes, lineEnd);
    if (ends == 0) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + written), bytes);
      written += 32;
      continue;
    }
    unsigned from = 0;  // the piece of the block not yet written
    for (; ends != 0; ends &= ends - 1) {
      const unsigned stop = static_cast<unsigned>(__builtin_ctz(ends));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + written), Load32(data + at + from));
      written += stop - from;
      memcpy(out + written, LineEnd, 2);
      written += 2;
      from = stop + 1;
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + written), Load32(data + at + from));
    written += 32 - from;
  }
  return CopyWithCrLfFrom(data, length, lineEnd, out, at, written);
}
#endif

}  // namespace

const unsigned char* FindLineStopPortable(const unsigned char* at, const unsigned char* limit) {
  while (at < limit && *at != CarriageReturn && *at != LineFeed && *at != CtrlZ) ++at;
  return at;
}

const unsigned char* FindLineStop(const unsigned char* at, const unsigned char* limit) {
  switch (SimdLevelInUse()) {
#ifdef RZ_SIMD_AVX2
    case SimdLevel::Avx2:
      return FindLineStopAvx2(at, limit);
#endif
#ifdef RZ_SIMD_SSE2
    case SimdLevel::Sse2:
      return FindLineStopSse2(at, limit);
#endif
    default:
      return FindLineStopPortable(at, limit);
  }
}

TextLineRun TextWholeLinesPortable(const unsigned char* data, size_t length, TextLineEnd end) {
  return WholeLinesFrom(data, length, end, 0, TextLineRun{});
}

TextLineRun TextWholeLines(const unsigned char* data, size_t length, TextLineEnd end) {
#ifdef RZ_SIMD_SSE2
  if (SimdLevelInUse() != SimdLevel::Portable) return WholeLinesSse2(data, length, end);
#endif
  return TextWholeLinesPortable(data, length, end);
}

size_t CopyWithCrLfPortable(const unsigned char* data, size_t length, unsigned char lineEnd,
                            unsigned char* out) {
  return CopyWithCrLfFrom(data, length, lineEnd, out, 0, 0);
}

size_t CopyWithCrLf(const unsigned char* data, size_t length, unsigned char lineEnd,
                    unsigned char* out, size_t capacity) {
#ifdef RZ_SIMD_AVX2
  if (SimdLevelInUse() == SimdLevel::Avx2) {
    return CopyWithCrLfAvx2(data, length, lineEnd, out, capacity);
  }
#endif
#ifdef RZ_SIMD_SSE2
  if (SimdLevelInUse() == SimdLevel::Sse2)
    return CopyWithCrLfSse2(data, length, lineEnd, out, capacity);
#endif
  (void)capacity;
  return CopyWithCrLfPortable(data, length, lineEnd, out);
}
