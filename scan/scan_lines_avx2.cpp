// The AVX2 ways of the byte scans, thirty-two bytes at a time. A start is a candidate for the
// pattern when three of its characters fit there: the first and the last two. Text full of near
// misses of the pattern rarely fits all three, and a block with a candidate is then compared with
// the whole pattern, still thirty-two starts at a time, so no shape of text makes a start cost more
// than a fixed amount. The search for runs takes the line ends and the bytes that stop a run from
// the same loads.
#include "scan/scan_ways.h"

#ifdef RZ_SIMD_AVX2
#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "platform/control_bytes.h"

namespace {

constexpr unsigned char LineEnd[2] = {CarriageReturn, LineFeed};

RZ_AVX2_FUNCTION inline __m256i Load(const unsigned char* at) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

RZ_AVX2_FUNCTION inline __m256i Broadcast(unsigned char value) {
  return _mm256_set1_epi8(static_cast<char>(value));
}

RZ_AVX2_FUNCTION inline unsigned Bits(__m256i mask) {
  return static_cast<unsigned>(_mm256_movemask_epi8(mask));
}

RZ_AVX2_FUNCTION inline unsigned Where(__m256i bytes, __m256i value) {
  return Bits(_mm256_cmpeq_epi8(bytes, value));
}

RZ_AVX2_FUNCTION const unsigned char* FindLineStopAvx2(const unsigned char* at,
                                                       const unsigned char* limit) {
  const __m256i carriageReturns = _mm256_set1_epi8(static_cast<char>(CarriageReturn));
  const __m256i lineFeeds = _mm256_set1_epi8(static_cast<char>(LineFeed));
  const __m256i ctrlZs = _mm256_set1_epi8(static_cast<char>(CtrlZ));
  auto stops = [&](const unsigned char* block) RZ_AVX2_FUNCTION {
    const __m256i bytes = Load(block);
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
    const __m256i bytes = Load(data + at);
    unsigned ends = Where(bytes, Broadcast(lineEnd));
    if (ends == 0) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + written), bytes);
      written += 32;
      continue;
    }
    unsigned from = 0;  // the piece of the block not yet written
    for (; ends != 0; ends &= ends - 1) {
      const unsigned stop = static_cast<unsigned>(__builtin_ctz(ends));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + written), Load(data + at + from));
      written += stop - from;
      memcpy(out + written, LineEnd, 2);
      written += 2;
      from = stop + 1;
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + written), Load(data + at + from));
    written += 32 - from;
  }
  return CopyWithCrLfFrom(data, length, lineEnd, out, at, written);
}

RZ_AVX2_FUNCTION size_t FindTextAvx2(const TextPattern& pattern, const unsigned char* data,
                                     size_t length);

// The three characters of the candidate test, thirty-two times over, and their places.
struct EdgeFilter {
  __m256i Fold[3];
  __m256i Want[3];
  size_t Offset[3];
};

RZ_AVX2_FUNCTION EdgeFilter EdgeFilterOf(const TextPattern& pattern) {
  const size_t last = pattern.Length - 1u;
  const size_t offsets[3] = {0, last > 0 ? last - 1 : 0, last};
  EdgeFilter filter;
  for (int k = 0; k < 3; ++k) {
    filter.Offset[k] = offsets[k];
    filter.Fold[k] = _mm256_set1_epi8(static_cast<char>(pattern.Fold[offsets[k]]));
    filter.Want[k] = _mm256_set1_epi8(static_cast<char>(pattern.Want[offsets[k]]));
  }
  return filter;
}

// All ones where the byte fits, a-z folded.
RZ_AVX2_FUNCTION inline __m256i Fit(__m256i bytes, __m256i fold, __m256i want) {
  return _mm256_cmpeq_epi8(_mm256_or_si256(bytes, fold), want);
}

// All ones at k when the three characters fit from at + k on; bytes are those at at.
RZ_AVX2_FUNCTION inline __m256i CandidateBytes(const EdgeFilter& filter, __m256i bytes,
                                               const unsigned char* at) {
  const __m256i first = Fit(bytes, filter.Fold[0], filter.Want[0]);
  const __m256i beforeLast = Fit(Load(at + filter.Offset[1]), filter.Fold[1], filter.Want[1]);
  const __m256i last = Fit(Load(at + filter.Offset[2]), filter.Fold[2], filter.Want[2]);
  return _mm256_and_si256(first, _mm256_and_si256(beforeLast, last));
}

// Of the candidates, the starts from at on where the whole pattern fits.
RZ_AVX2_FUNCTION unsigned Occurrences(const TextPattern& pattern, const unsigned char* at,
                                      unsigned candidates) {
  __m256i all = _mm256_set1_epi8(-1);
  for (size_t k = 1; k + 2 < pattern.Length; ++k) {
    all = _mm256_and_si256(
        all, Fit(Load(at + k), Broadcast(pattern.Fold[k]), Broadcast(pattern.Want[k])));
  }
  return candidates & Bits(all);
}

// The lowest bit of bits, or 0.
inline unsigned Lowest(unsigned bits) {
  return bits & (0u - bits);
}

// The whole lines found so far: their count, and the last blocks that ended one.
struct LinesSoFar {
  size_t Lines = 0;
  size_t LastAt = 0;
  uint64_t LastEnds = 0;  // bit k: byte LastAt + k ends a line
};

RZ_AVX2_FUNCTION inline void AddEnds(LinesSoFar& found, size_t at, uint64_t ends) {
  found.Lines += static_cast<size_t>(__builtin_popcountll(ends));
  found.LastAt = ends != 0 ? at : found.LastAt;
  found.LastEnds = ends != 0 ? ends : found.LastEnds;
}

LineRun RunOf(const LinesSoFar& found) {
  LineRun run;
  run.Lines = found.Lines;
  if (found.LastEnds != 0) {
    run.Length = found.LastAt + 64u - static_cast<size_t>(__builtin_clzll(found.LastEnds));
  }
  return run;
}

// The byte that ends a line the run's way (for CR LF its LF), and the one that can only stop
// it (for CR LF a Ctrl-Z once more: there the pairing of CR and LF is what counts).
template <TextLineEnd End>
constexpr unsigned char EndByte = End == TextLineEnd::Cr ? CarriageReturn : LineFeed;
template <TextLineEnd End>
constexpr unsigned char OtherByte = End == TextLineEnd::CrLf ? CtrlZ
                                    : End == TextLineEnd::Lf ? CarriageReturn
                                                             : LineFeed;

// Is the byte before the block at a CR (the start of data has none before it)?
inline unsigned CarriageReturnBefore(const unsigned char* data, size_t at) {
  return at > 0 && data[at - 1] == CarriageReturn ? 1u : 0u;
}

// A block in which something may stop the run, worked out exactly; true when the run stops in
// it.
template <TextLineEnd End>
RZ_AVX2_FUNCTION bool SettleBlock(const TextPattern& pattern, const EdgeFilter& filter,
                                  const unsigned char* data, size_t at, LinesSoFar& found) {
  const __m256i bytes = Load(data + at);
  const unsigned ends = Where(bytes, Broadcast(EndByte<End>));
  unsigned stops = Where(bytes, Broadcast(CtrlZ)) | Where(bytes, Broadcast(OtherByte<End>));
  if constexpr (End == TextLineEnd::CrLf) {
    // An LF exactly where the byte before is a CR.
    stops |=
        ends ^ ((Where(bytes, Broadcast(CarriageReturn)) << 1) | CarriageReturnBefore(data, at));
  }
  // Candidates past the first stop do not matter.
  const unsigned candidates =
      Bits(CandidateBytes(filter, bytes, data + at)) & (stops == 0 ? ~0u : Lowest(stops) - 1u);
  if (candidates != 0) stops |= Lowest(Occurrences(pattern, data + at, candidates));
  if (stops == 0) {
    AddEnds(found, at, ends);
    return false;
  }
  // The lines that end before the first stop; the line that holds it is left out.
  AddEnds(found, at, ends & (Lowest(stops) - 1u));
  return true;
}

// The bytes of the block at (not the first of data) that ends lines the run's way, as bits,
// and as all ones the bytes where something may stop the run: a Ctrl-Z, a line end of another
// kind, for CR LF a CR without its LF or an LF without its CR, and candidates of the pattern.
struct BlockLook {
  uint64_t Ends;
  __m256i MayStop;
};

template <TextLineEnd End>
RZ_AVX2_FUNCTION inline BlockLook LookAt(const EdgeFilter& filter, const unsigned char* at) {
  const __m256i bytes = Load(at);
  const __m256i isEnd = _mm256_cmpeq_epi8(bytes, Broadcast(EndByte<End>));
  __m256i mayStop = _mm256_or_si256(CandidateBytes(filter, bytes, at),
                                    _mm256_cmpeq_epi8(bytes, Broadcast(OtherByte<End>)));
  if constexpr (End == TextLineEnd::CrLf) {
    const __m256i afterCarriageReturn = _mm256_cmpeq_epi8(Load(at - 1), Broadcast(CarriageReturn));
    mayStop = _mm256_or_si256(mayStop, _mm256_xor_si256(isEnd, afterCarriageReturn));
  } else {
    mayStop = _mm256_or_si256(mayStop, _mm256_cmpeq_epi8(bytes, Broadcast(CtrlZ)));
  }
  return {Bits(isEnd), mayStop};
}

// One way of ending lines: the loop is made once for each, with nothing to decide inside. Two
// blocks in which nothing but line ends of the run's way can be only count these; any other
// block is settled on its own.
template <TextLineEnd End>
RZ_AVX2_FUNCTION LineRun WholeLinesBefore(const TextPattern& pattern, const unsigned char* data,
                                          size_t length) {
  LinesSoFar found;
  const size_t reach = pattern.Length;  // a start is tested up to the pattern's last byte
  const EdgeFilter filter = EdgeFilterOf(pattern);
  size_t at = 0;
  if (at + 32 + reach - 1 <= length) {
    if (SettleBlock<End>(pattern, filter, data, at, found)) return RunOf(found);
    at += 32;
  }
  for (; at + 64 + reach - 1 <= length; at += 64) {
    const BlockLook low = LookAt<End>(filter, data + at);
    const BlockLook high = LookAt<End>(filter, data + at + 32);
    if (Bits(_mm256_or_si256(low.MayStop, high.MayStop)) == 0) {
      AddEnds(found, at, low.Ends | high.Ends << 32);
    } else if (SettleBlock<End>(pattern, filter, data, at, found) ||
               SettleBlock<End>(pattern, filter, data, at + 32, found)) {
      return RunOf(found);
    }
  }
  for (; at + 32 + reach - 1 <= length; at += 32) {
    if (SettleBlock<End>(pattern, filter, data, at, found)) return RunOf(found);
  }
  // The rest: the first occurrence that starts in it, and the whole lines before that.
  LineRun run = RunOf(found);
  const size_t hit = at + FindTextAvx2(pattern, data + at, length - at);
  if (End == TextLineEnd::CrLf && CarriageReturnBefore(data, at) != 0) {
    // The last block ended in a CR: its line ends here, or the run stops.
    if (at == hit || data[at] != LineFeed) return run;
    ++run.Lines;
    run.Length = ++at;
  }
  const TextLineRun tail = TextWholeLinesPortable(data + at, hit - at, End);
  run.Lines += tail.Lines;
  if (tail.Lines != 0) run.Length = at + tail.Length;
  return run;
}

RZ_AVX2_FUNCTION size_t FindTextAvx2(const TextPattern& pattern, const unsigned char* data,
                                     size_t length) {
  const size_t patternLength = pattern.Length;
  if (patternLength == 0 || length < patternLength) return length;
  const size_t lastStart = length - patternLength;
  const EdgeFilter filter = EdgeFilterOf(pattern);
  size_t at = 0;
  // Sixty-four starts at a time while none is a candidate.
  for (; at + 63 <= lastStart; at += 64) {
    const __m256i low = CandidateBytes(filter, Load(data + at), data + at);
    const __m256i high = CandidateBytes(filter, Load(data + at + 32), data + at + 32);
    if (Bits(_mm256_or_si256(low, high)) == 0) continue;
    const unsigned lowFound = Occurrences(pattern, data + at, Bits(low));
    if (lowFound != 0) return at + static_cast<size_t>(__builtin_ctz(lowFound));
    const unsigned highFound = Occurrences(pattern, data + at + 32, Bits(high));
    if (highFound != 0) return at + 32 + static_cast<size_t>(__builtin_ctz(highFound));
  }
  for (; at + 31 <= lastStart; at += 32) {
    const unsigned candidates = Bits(CandidateBytes(filter, Load(data + at), data + at));
    if (candidates == 0) continue;
    const unsigned found = Occurrences(pattern, data + at, candidates);
    if (found != 0) return at + static_cast<size_t>(__builtin_ctz(found));
  }
  // Fewer than thirty-two starts are left.
  return at + FindTextPortable(pattern, data + at, length - at);
}

LineRun LinesBeforePatternAvx2(const TextPattern& pattern, const unsigned char* data, size_t length,
                               TextLineEnd end) {
  if (pattern.Length == 0) return LinesBeforePatternPlain(pattern, data, length, end);
  switch (end) {
    case TextLineEnd::CrLf:
      return WholeLinesBefore<TextLineEnd::CrLf>(pattern, data, length);
    case TextLineEnd::Lf:
      return WholeLinesBefore<TextLineEnd::Lf>(pattern, data, length);
    case TextLineEnd::Cr:
      break;
  }
  return WholeLinesBefore<TextLineEnd::Cr>(pattern, data, length);
}
}  // namespace

const LineScanWays LineScansAvx2 = {SimdLevel::Avx2,  FindLineStopAvx2, TextWholeLinesSse2,
                                    CopyWithCrLfAvx2, FindTextAvx2,     LinesBeforePatternAvx2};
#endif
