// The SSE2 ways of the byte scans, sixteen bytes at a time.
#include "scan/scan_ways.h"

#ifdef RZ_SIMD_SSE2
#include <emmintrin.h>

#include <cstring>

#include "platform/control_bytes.h"

namespace {

constexpr unsigned char LineEnd[2] = {CarriageReturn, LineFeed};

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
      run.Lines += SumOfBytes(counts);
      counts = _mm_setzero_si128();
      countedBlocks = 0;
    }
    lastCarriageReturns = isCarriageReturn;
  }
  run.Lines += SumOfBytes(counts);
  if (lastEnds != 0) run.Length = lastEndsAt + 32u - static_cast<size_t>(__builtin_clz(lastEnds));
  return TextWholeLinesFrom(data, length, end, at, run);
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

constexpr size_t NoOccurrence = ~size_t{0};

// The pattern's first and last characters, sixteen times over.
struct EdgeCharacters {
  __m128i FirstFold;
  __m128i FirstWant;
  __m128i LastFold;
  __m128i LastWant;
};

EdgeCharacters EdgeCharactersOf(const TextPattern& pattern) {
  const unsigned last = pattern.Length - 1u;
  return {_mm_set1_epi8(static_cast<char>(pattern.Fold[0])),
          _mm_set1_epi8(static_cast<char>(pattern.Want[0])),
          _mm_set1_epi8(static_cast<char>(pattern.Fold[last])),
          _mm_set1_epi8(static_cast<char>(pattern.Want[last]))};
}

// Bit k is set when the pattern's first and last characters fit from at + k on.
inline unsigned CandidateStarts(const EdgeCharacters& edges, const unsigned char* at,
                                size_t patternLength) {
  const __m128i firsts = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  const __m128i lasts = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + patternLength - 1));
  const __m128i fit =
      _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(firsts, edges.FirstFold), edges.FirstWant),
                    _mm_cmpeq_epi8(_mm_or_si128(lasts, edges.LastFold), edges.LastWant));
  return static_cast<unsigned>(_mm_movemask_epi8(fit));
}

// The first candidate from block on that is a whole occurrence.
inline size_t FirstOccurrenceIn(const TextPattern& pattern, const unsigned char* data, size_t block,
                                unsigned candidates) {
  for (; candidates != 0; candidates &= candidates - 1) {
    const size_t start = block + static_cast<size_t>(__builtin_ctz(candidates));
    if (TextPatternAt(pattern, data + start)) return start;
  }
  return NoOccurrence;
}

// Sixteen starts at a time.
size_t FindTextSse2(const TextPattern& pattern, const unsigned char* data, size_t length) {
  const size_t patternLength = pattern.Length;
  if (patternLength == 0 || length < patternLength) return length;
  const size_t lastStart = length - patternLength;
  if (lastStart < 15) return FindTextPortable(pattern, data, length);
  const EdgeCharacters edges = EdgeCharactersOf(pattern);
  size_t at = 0;
  for (; at + 15 <= lastStart; at += 16) {
    const size_t found =
        FirstOccurrenceIn(pattern, data, at, CandidateStarts(edges, data + at, patternLength));
    if (found != NoOccurrence) return found;
  }
  // The last starts in one more block, which overlaps starts already tried.
  if (at <= lastStart) {
    const size_t block = lastStart - 15;
    const unsigned untried = ~((1u << (at - block)) - 1u);
    const size_t found = FirstOccurrenceIn(
        pattern, data, block, CandidateStarts(edges, data + block, patternLength) & untried);
    if (found != NoOccurrence) return found;
  }
  return length;
}

}  // namespace

TextLineRun TextWholeLinesSse2(const unsigned char* data, size_t length, TextLineEnd end) {
  return WholeLinesSse2(data, length, end);
}

const LineScanWays LineScansSse2 = {SimdLevel::Sse2,  FindLineStopSse2, TextWholeLinesSse2,
                                    CopyWithCrLfSse2, FindTextSse2,     LinesBeforePatternPlain};
#endif
