// The anchor test. The scan never looks back: on a mismatch the counter restarts and the
// breaking character is not compared with the pattern's first character again. The scan can
// only complete where a whole occurrence lies, and nearly every line holds none, so a plain
// search for occurrences runs first and the exact scan runs only from a point shortly before
// one, where no match can be in progress.
#include "patcher/contains_text.h"

#include <cstring>

#include "patcher/scan_avx2.h"
#include "platform/simd_level.h"

#ifdef RZ_SIMD_SSE2
#include <emmintrin.h>
#endif

namespace {

inline bool Fits(const TextPattern& pattern, unsigned k, unsigned char ch) {
  return static_cast<unsigned char>(ch | pattern.fold[k]) == pattern.want[k];
}

bool OccursAt(const TextPattern& pattern, const unsigned char* at) {
  for (unsigned k = 0; k < pattern.length; ++k) {
    if (!Fits(pattern, k, at[k])) return false;
  }
  return true;
}

// The first position from i before end whose byte fits the pattern's first character, or end.
// Eight bytes at a time, as nearly every byte is skipped here.
size_t SkipToFirst(const TextPattern& pattern, const unsigned char* data, size_t i, size_t end) {
  constexpr uint64_t Ones = 0x0101010101010101ull;
  constexpr uint64_t Highs = 0x8080808080808080ull;
  const uint64_t foldWord = Ones * pattern.fold[0];
  const uint64_t wantWord = Ones * pattern.want[0];
  for (; i + 8 <= end; i += 8) {
    uint64_t word;
    memcpy(&word, data + i, sizeof word);
    const uint64_t diff = (word | foldWord) ^ wantWord;  // a zero byte marks a candidate
    if (((diff - Ones) & ~diff & Highs) != 0) break;
  }
  while (i < end && !Fits(pattern, 0, data[i])) ++i;
  return i;
}

// A position in [rest, q] where the scan's counter is 0, given that it is 0 at rest. A partial
// match alive at q began on a first character less than the pattern's length before q.
size_t RestBefore(const TextPattern& pattern, const unsigned char* data, size_t rest, size_t q) {
  const size_t reach = pattern.length - 1u;
  for (;;) {
    size_t s = q - rest > reach ? q - reach : rest;
    while (s < q && !Fits(pattern, 0, data[s])) ++s;
    if (s == q) return q;
    q = s;
  }
}

// Is the counter surely 0 at p, given that it is 0 at rest? A counter c > 0 there would mean
// that the c bytes before p fit the pattern's first c characters.
bool AtRest(const TextPattern& pattern, const unsigned char* data, size_t rest, size_t p) {
  const size_t longest = p - rest < pattern.length - 1u ? p - rest : pattern.length - 1u;
  for (size_t c = 1; c <= longest; ++c) {
    size_t k = 0;
    while (k < c && Fits(pattern, static_cast<unsigned>(k), data[p - c + k])) ++k;
    if (k == c) return false;
  }
  return true;
}

// A position in [rest, q] where the counter is 0, close to q. Text seldom keeps a partial
// match alive at every position, so one is nearly always found a few bytes back; where none is
// within a short reach, the first-character rule above gives one, however far back.
size_t RestNear(const TextPattern& pattern, const unsigned char* data, size_t rest, size_t q) {
  constexpr size_t Tries = 64;
  const size_t lowest = q - rest > Tries ? q - Tries : rest;
  for (size_t p = q; p > lowest; --p) {
    if (AtRest(pattern, data, rest, p)) return p;
  }
  return RestBefore(pattern, data, rest, lowest);
}

// The exact scan over data from i with counter m, until an occurrence completes (true), or the
// counter is 0 at a position past until, or the data ends.
bool ScanPast(const TextPattern& pattern, const unsigned char* data, size_t length, size_t until,
              size_t& i, unsigned& m) {
  while (i < length) {
    m = Fits(pattern, m, data[i++]) ? m + 1 : 0;
    if (m == pattern.length) return true;
    if (m == 0 && i > until) return false;
  }
  return false;
}

#ifdef RZ_SIMD_SSE2
constexpr size_t NoOccurrence = ~size_t{0};

// The pattern's first and last characters, sixteen times over.
struct EdgeCharacters {
  __m128i firstFold;
  __m128i firstWant;
  __m128i lastFold;
  __m128i lastWant;
};

EdgeCharacters EdgeCharactersOf(const TextPattern& pattern) {
  const unsigned last = pattern.length - 1u;
  return {_mm_set1_epi8(static_cast<char>(pattern.fold[0])),
          _mm_set1_epi8(static_cast<char>(pattern.want[0])),
          _mm_set1_epi8(static_cast<char>(pattern.fold[last])),
          _mm_set1_epi8(static_cast<char>(pattern.want[last]))};
}

// Bit k is set when the pattern's first and last characters fit from at + k on.
inline unsigned CandidateStarts(const EdgeCharacters& edges, const unsigned char* at,
                                size_t patternLength) {
  const __m128i firsts = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  const __m128i lasts = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + patternLength - 1));
  const __m128i fit =
      _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(firsts, edges.firstFold), edges.firstWant),
                    _mm_cmpeq_epi8(_mm_or_si128(lasts, edges.lastFold), edges.lastWant));
  return static_cast<unsigned>(_mm_movemask_epi8(fit));
}

// The first candidate from block on that is a whole occurrence.
inline size_t FirstOccurrenceIn(const TextPattern& pattern, const unsigned char* data, size_t block,
                                unsigned candidates) {
  for (; candidates != 0; candidates &= candidates - 1) {
    const size_t start = block + static_cast<size_t>(__builtin_ctz(candidates));
    if (OccursAt(pattern, data + start)) return start;
  }
  return NoOccurrence;
}

// Sixteen starts at a time.
size_t FindTextSse2(const TextPattern& pattern, const unsigned char* data, size_t length) {
  const size_t patternLength = pattern.length;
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
#endif

void Found(TextMatch& match) {
  match.found = true;
  match.matched = 0;
}

}  // namespace

size_t FindTextPortable(const TextPattern& pattern, const unsigned char* data, size_t length) {
  const size_t patternLength = pattern.length;
  if (patternLength == 0 || length < patternLength) return length;
  const size_t lastStart = length - patternLength;
  for (size_t at = 0;; ++at) {
    at = SkipToFirst(pattern, data, at, lastStart + 1);
    if (at > lastStart) return length;
    if (OccursAt(pattern, data + at)) return at;
  }
}

size_t FindText(const TextPattern& pattern, const unsigned char* data, size_t length) {
  switch (SimdLevelInUse()) {
#ifdef RZ_SIMD_AVX2
    case SimdLevel::Avx2:
      return FindTextAvx2(pattern, data, length);
#endif
#ifdef RZ_SIMD_SSE2
    case SimdLevel::Sse2:
      return FindTextSse2(pattern, data, length);
#endif
    default:
      return FindTextPortable(pattern, data, length);
  }
}

void ContainsTextFeed(TextMatch& match, const TextPattern& pattern, const unsigned char* data,
                      size_t length, bool lineEnds) {
  // Once an occurrence is complete nothing later in the line can change the answer.
  if (match.found || pattern.length == 0) return;
  unsigned m = match.matched;
  size_t i = 0;
  // A match carried over from the last piece runs out first; after it the scan is at rest.
  if (m > 0 && ScanPast(pattern, data, length, 0, i, m)) {
    Found(match);
    return;
  }
  while (m == 0) {
    const size_t next = i + FindText(pattern, data + i, length - i);
    if (next == length) break;
    i = RestNear(pattern, data, i, next);
    if (ScanPast(pattern, data, length, next, i, m)) {
      Found(match);
      return;
    }
  }
  if (m == 0 && !lineEnds) {
    // No whole occurrence is left; a partial match at the end goes on in the next piece.
    i = RestNear(pattern, data, i, length);
    if (ScanPast(pattern, data, length, length, i, m)) {
      Found(match);
      return;
    }
  }
  match.matched = static_cast<uint8_t>(lineEnds ? 0 : m);
}

void ContainsTextFeed(TextMatch& match, const ShortText& pattern, const unsigned char* data,
                      size_t length) {
  ContainsTextFeed(match, TextPatternOf(pattern), data, length);
}

bool ContainsText(ShortText line, ShortText pattern) {
  if (line.length == 0) return false;
  TextMatch match;
  ContainsTextFeed(match, TextPatternOf(pattern), line.chars, line.length, true);
  return match.found;
}
