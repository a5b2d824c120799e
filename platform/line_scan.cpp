// The line scans. The SSE2 paths only take the blocks of sixteen bytes that they can settle
// whole and leave the rest to the byte loops, so both ways share every decision at the edges.
#include "platform/line_scan.h"

#if defined(__SSE2__) && !defined(RZ_NO_SSE2)
#define RZ_LINE_SCAN_SSE2 1
#include <emmintrin.h>
#endif

namespace {

constexpr unsigned char CarriageReturn = 0x0D;
constexpr unsigned char LineFeed = 0x0A;
constexpr unsigned char CtrlZ = 0x1A;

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

#ifdef RZ_LINE_SCAN_SSE2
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
#endif

}  // namespace

const unsigned char* FindLineStopPortable(const unsigned char* at, const unsigned char* limit) {
  while (at < limit && *at != CarriageReturn && *at != LineFeed && *at != CtrlZ) ++at;
  return at;
}

const unsigned char* FindLineStop(const unsigned char* at, const unsigned char* limit) {
#ifdef RZ_LINE_SCAN_SSE2
  for (; limit - at >= 16; at += 16) {
    const __m128i bytes = Load16(at);
    const __m128i stops = _mm_or_si128(
        _mm_or_si128(Same(bytes, CarriageReturn), Same(bytes, LineFeed)), Same(bytes, CtrlZ));
    const unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(stops));
    if (bits != 0) return at + __builtin_ctz(bits);
  }
#endif
  return FindLineStopPortable(at, limit);
}

TextLineRun TextWholeLinesPortable(const unsigned char* data, size_t length, TextLineEnd end) {
  return WholeLinesFrom(data, length, end, 0, TextLineRun{});
}

TextLineRun TextWholeLines(const unsigned char* data, size_t length, TextLineEnd end) {
#ifdef RZ_LINE_SCAN_SSE2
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
#else
  return TextWholeLinesPortable(data, length, end);
#endif
}
