// The byte scans with the x86 string instructions, for processors without vector registers
// (a 386 or 486 under DOS): `repne scasb` finds the next byte of one value at about a cycle a
// byte, where a byte loop costs several instructions, and the copies are block moves. A scan
// for any of several bytes takes one pass for each.
#include <cstring>

#include "platform/control_bytes.h"
#include "scan/scan_ways.h"

#ifdef RZ_SCAN_X86_STRINGS

namespace {

// The first byte equal to value in [at, limit), or limit. Inline: it runs for every line.
[[gnu::always_inline]] inline const unsigned char* ScanFor(const unsigned char* at,
                                                           const unsigned char* limit,
                                                           unsigned char value) {
  size_t count = static_cast<size_t>(limit - at);
  if (count == 0) return limit;
  bool found;
  asm("repne scasb" : "+D"(at), "+c"(count), "=@ccz"(found) : "a"(value) : "memory");
  return found ? at - 1 : limit;
}

const unsigned char* FindLineStopStrings(const unsigned char* at, const unsigned char* limit) {
  const unsigned char* stop = ScanFor(at, limit, LineFeed);
  stop = ScanFor(at, stop, CarriageReturn);
  return ScanFor(at, stop, CtrlZ);
}

// Lines that end in CR LF up to the first Ctrl-Z: a line is the bytes before its CR, which must
// hold no LF, and the CR must have its LF right behind it.
TextLineRun CrLfLines(const unsigned char* data, const unsigned char* stop,
                      const unsigned char* limit) {
  TextLineRun run;
  for (const unsigned char* at = data;;) {
    const unsigned char* const cr = ScanFor(at, stop, CarriageReturn);
    if (ScanFor(at, cr, LineFeed) != cr || (cr == stop && stop != limit)) {
      run.StoppedBy = TextRunStop::ForeignStop;
      return run;
    }
    // No CR before the data's end, or a CR as its last byte: its LF may follow.
    if (cr == stop || cr + 1 == limit) return run;
    if (cr[1] != LineFeed) {
      run.StoppedBy = TextRunStop::ForeignStop;
      return run;
    }
    at = cr + 2;
    ++run.Lines;
    run.Length = static_cast<size_t>(at - data);
  }
}

// Lines that end in endByte alone, up to the first other line end or Ctrl-Z.
TextLineRun SingleEndLines(const unsigned char* data, const unsigned char* stop,
                           const unsigned char* limit, unsigned char endByte) {
  TextLineRun run;
  for (const unsigned char* at = data;;) {
    const unsigned char* const end = ScanFor(at, stop, endByte);
    if (end == stop) break;
    at = end + 1;
    ++run.Lines;
    run.Length = static_cast<size_t>(at - data);
  }
  if (stop != limit) run.StoppedBy = TextRunStop::ForeignStop;
  return run;
}

TextLineRun TextWholeLinesStrings(const unsigned char* data, size_t length, TextLineEnd end) {
  const unsigned char* const limit = data + length;
  const unsigned char* const ctrlZ = ScanFor(data, limit, CtrlZ);
  switch (end) {
    case TextLineEnd::CrLf:
      return CrLfLines(data, ctrlZ, limit);
    case TextLineEnd::Lf:
      return SingleEndLines(data, ScanFor(data, ctrlZ, CarriageReturn), limit, LineFeed);
    case TextLineEnd::Cr:
      return SingleEndLines(data, ScanFor(data, ctrlZ, LineFeed), limit, CarriageReturn);
  }
  return TextLineRun{};
}

size_t CopyWithCrLfStrings(const unsigned char* data, size_t length, unsigned char lineEnd,
                           unsigned char* out, size_t) {
  const unsigned char* const limit = data + length;
  unsigned char* to = out;
  for (const unsigned char* at = data;;) {
    const unsigned char* const end = ScanFor(at, limit, lineEnd);
    const size_t bytes = static_cast<size_t>(end - at);
    if (bytes != 0) memcpy(to, at, bytes);  // an empty piece may be a null pointer
    to += bytes;
    if (end == limit) return static_cast<size_t>(to - out);
    *to++ = CarriageReturn;
    *to++ = LineFeed;
    at = end + 1;
  }
}

// The pattern character the search looks for first: one that is no letter, so that it has one
// value, and no blank where there is another, as blanks are the commonest bytes of a source.
// Returns the pattern's length when every character is a letter.
size_t AnchorOf(const TextPattern& pattern) {
  size_t anchor = pattern.Length;
  for (size_t k = pattern.Length; k-- > 0;) {
    if (pattern.Fold[k] != 0) continue;
    if (pattern.Want[k] != ' ') return k;
    anchor = k;
  }
  return anchor;
}

size_t FindTextStrings(const TextPattern& pattern, const unsigned char* data, size_t length) {
  const size_t patternLength = pattern.Length;
  if (patternLength == 0 || length < patternLength) return length;
  const size_t anchor = AnchorOf(pattern);
  if (anchor == patternLength) return FindTextPortable(pattern, data, length);
  // The anchor of each start from 0 to the last one.
  const unsigned char* const limit = data + (length - patternLength) + anchor + 1;
  for (const unsigned char* at = data + anchor;; ++at) {
    at = ScanFor(at, limit, pattern.Want[anchor]);
    if (at == limit) return length;
    // Most candidates fail at the first character: that one is tested on the spot.
    const unsigned char* const start = at - anchor;
    if (TextPatternFits(pattern, 0, *start) && TextPatternAt(pattern, start)) {
      return static_cast<size_t>(start - data);
    }
  }
}

}  // namespace

const LineScanWays LineScansX86Strings = {SimdLevel::X86Strings, FindLineStopStrings,
                                          TextWholeLinesStrings, CopyWithCrLfStrings,
                                          FindTextStrings,       LinesBeforePatternPlain};

#endif
