// The portable ways of the byte scans, and the entry points, which take the ways of the level
// in use. The vector ways only take the blocks of bytes that they can settle whole and leave
// the rest to these byte loops, so all ways share every decision at the edges.
#include "scan/scan_lines.h"

#include <cstring>

#include "platform/control_bytes.h"
#include "scan/scan_ways.h"

namespace {

// A run of whole lines is looked at in windows that double from this size, so that a stop
// near the start of the buffered bytes costs little however many are buffered.
constexpr size_t FirstRunWindow = 256;

// The first position from i before end whose byte fits the pattern's first character, or end.
// Eight bytes at a time, as nearly every byte is skipped here.
size_t SkipToFirst(const TextPattern& pattern, const unsigned char* data, size_t i, size_t end) {
  constexpr uint64_t Ones = 0x0101010101010101ull;
  constexpr uint64_t Highs = 0x8080808080808080ull;
  const uint64_t foldWord = Ones * pattern.Fold[0];
  const uint64_t wantWord = Ones * pattern.Want[0];
  for (; i + 8 <= end; i += 8) {
    uint64_t word;
    memcpy(&word, data + i, sizeof word);
    const uint64_t diff = (word | foldWord) ^ wantWord;  // a zero byte marks a candidate
    if (((diff - Ones) & ~diff & Highs) != 0) break;
  }
  while (i < end && !TextPatternFits(pattern, 0, data[i])) ++i;
  return i;
}

size_t CopyWithCrLfPortableWay(const unsigned char* data, size_t length, unsigned char lineEnd,
                               unsigned char* out, size_t) {
  return CopyWithCrLfFrom(data, length, lineEnd, out, 0, 0);
}

}  // namespace

const LineScanWays LineScansPortable = {SimdLevel::Portable,    FindLineStopPortable,
                                        TextWholeLinesPortable, CopyWithCrLfPortableWay,
                                        FindTextPortable,       LinesBeforePatternPlain};

namespace {

// The table of each level, where the level cannot be used the best below it; SimdLevelUse never
// lets the level in use be one that is not available.
#ifdef RZ_SCAN_X86_STRINGS
constexpr const LineScanWays* BelowSse2 = &LineScansX86Strings;
#else
constexpr const LineScanWays* BelowSse2 = &LineScansPortable;
#endif
const LineScanWays* const LineScansByLevel[] = {
    &LineScansPortable,
    BelowSse2,
#ifdef RZ_SIMD_SSE2
    &LineScansSse2,
#else
    BelowSse2,
#endif
#ifdef RZ_SIMD_AVX2
    &LineScansAvx2,
#elif defined(RZ_SIMD_SSE2)
    &LineScansSse2,
#else
    BelowSse2,
#endif
};

}  // namespace

const LineScanWays& LineScansInUse() {
  return *LineScansByLevel[static_cast<uint8_t>(SimdLevelInUse())];
}

TextLineRun TextWholeLinesFrom(const unsigned char* data, size_t length, TextLineEnd end, size_t at,
                               TextLineRun run) {
  const bool crLf = end == TextLineEnd::CrLf;
  const unsigned char endByte = end == TextLineEnd::Cr ? CarriageReturn : LineFeed;
  bool afterCarriageReturn = crLf && at > 0 && data[at - 1] == CarriageReturn;
  for (; at < length; ++at) {
    const unsigned char ch = data[at];
    if (ch == endByte && afterCarriageReturn == crLf) {
      ++run.Lines;
      run.Length = at + 1;
      afterCarriageReturn = false;
    } else if (ch == LineFeed || ch == CtrlZ || afterCarriageReturn ||
               (ch == CarriageReturn && !crLf)) {
      run.StoppedBy = TextRunStop::ForeignStop;
      return run;
    } else {
      afterCarriageReturn = ch == CarriageReturn;
    }
  }
  return run;
}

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

const unsigned char* FindLineStopPortable(const unsigned char* at, const unsigned char* limit) {
  while (at < limit && *at != CarriageReturn && *at != LineFeed && *at != CtrlZ) ++at;
  return at;
}

TextLineRun TextWholeLinesPortable(const unsigned char* data, size_t length, TextLineEnd end) {
  return TextWholeLinesFrom(data, length, end, 0, TextLineRun{});
}

size_t CopyWithCrLfPortable(const unsigned char* data, size_t length, unsigned char lineEnd,
                            unsigned char* out) {
  return CopyWithCrLfFrom(data, length, lineEnd, out, 0, 0);
}

size_t FindTextPortable(const TextPattern& pattern, const unsigned char* data, size_t length) {
  const size_t patternLength = pattern.Length;
  if (patternLength == 0 || length < patternLength) return length;
  const size_t lastStart = length - patternLength;
  for (size_t at = 0;; ++at) {
    at = SkipToFirst(pattern, data, at, lastStart + 1);
    if (at > lastStart) return length;
    if (TextPatternAt(pattern, data + at)) return at;
  }
}

LineRun LinesBeforePatternPlain(const TextPattern& pattern, const unsigned char* data,
                                size_t length, TextLineEnd end) {
  LineRun run;
  for (size_t window = FirstRunWindow;; window *= 2) {
    const unsigned char* from = data + run.Length;
    const size_t rest = length - run.Length;
    const size_t limit = window < rest ? window : rest;
    const TextLineRun more = TextWholeLines(from, limit, end);
    const size_t hit = FindText(pattern, from, more.Length);
    if (hit < more.Length) {
      // The lines that end before the hit; the one that holds it is left out.
      const TextLineRun before = TextWholeLines(from, hit, end);
      run.Length += before.Length;
      run.Lines += before.Lines;
      return run;
    }
    run.Length += more.Length;
    run.Lines += more.Lines;
    if (more.StoppedBy == TextRunStop::ForeignStop || limit == rest) return run;
  }
}

const unsigned char* FindLineStop(const unsigned char* at, const unsigned char* limit) {
  return LineScansInUse().FindLineStop(at, limit);
}

TextLineRun TextWholeLines(const unsigned char* data, size_t length, TextLineEnd end) {
  return LineScansInUse().WholeLines(data, length, end);
}

size_t CopyWithCrLf(const unsigned char* data, size_t length, unsigned char lineEnd,
                    unsigned char* out, size_t capacity) {
  return LineScansInUse().CopyWithCrLf(data, length, lineEnd, out, capacity);
}

size_t FindText(const TextPattern& pattern, const unsigned char* data, size_t length) {
  return LineScansInUse().FindText(pattern, data, length);
}

LineRun LinesBeforePattern(const TextPattern& pattern, const unsigned char* data, size_t length,
                           TextLineEnd end) {
  return LineScansInUse().LinesBeforePattern(pattern, data, length, end);
}
