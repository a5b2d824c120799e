// The anchor test. The scan never looks back: on a mismatch the counter restarts and the
// breaking character is not compared with the pattern's first character again. The scan can
// only complete where a whole occurrence lies, and nearly every line holds none, so a plain
// search for occurrences runs first and the exact scan runs only from a point shortly before
// one, where no match can be in progress.
#include "scan/scan_contains_text.h"

#include "scan/scan_lines.h"

namespace {

// A position in [rest, q] where the scan's counter is 0, given that it is 0 at rest. A partial
// match alive at q began on a first character less than the pattern's length before q.
size_t RestBefore(const TextPattern& pattern, const unsigned char* data, size_t rest, size_t q) {
  const size_t reach = pattern.Length - 1u;
  for (;;) {
    size_t s = q - rest > reach ? q - reach : rest;
    while (s < q && !TextPatternFits(pattern, 0, data[s])) ++s;
    if (s == q) return q;
    q = s;
  }
}

// Is the counter surely 0 at p, given that it is 0 at rest? A counter c > 0 there would mean
// that the c bytes before p fit the pattern's first c characters.
bool AtRest(const TextPattern& pattern, const unsigned char* data, size_t rest, size_t p) {
  const size_t reach = pattern.Length - 1u;
  const size_t longest = p - rest < reach ? p - rest : reach;
  for (size_t c = 1; c <= longest; ++c) {
    size_t k = 0;
    while (k < c && TextPatternFits(pattern, k, data[p - c + k])) ++k;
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
    m = TextPatternFits(pattern, m, data[i++]) ? m + 1 : 0;
    if (m == pattern.Length) return true;
    if (m == 0 && i > until) return false;
  }
  return false;
}

void Found(TextMatch& match) {
  match.Found = true;
  match.Matched = 0;
}

}  // namespace

void ContainsTextFeed(TextMatch& match, const TextPattern& pattern, const unsigned char* data,
                      size_t length, bool lineEnds) {
  // Once an occurrence is complete nothing later in the line can change the answer.
  if (match.Found || pattern.Length == 0) return;
  unsigned m = match.Matched;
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
  match.Matched = static_cast<uint8_t>(lineEnds ? 0 : m);
}

void ContainsTextFeed(TextMatch& match, const ShortText& pattern, const unsigned char* data,
                      size_t length) {
  ContainsTextFeed(match, TextPatternOf(pattern), data, length);
}

bool ContainsText(ShortText line, ShortText pattern) {
  if (line.Length == 0) return false;
  TextMatch match;
  ContainsTextFeed(match, TextPatternOf(pattern), line.Chars, line.Length, true);
  return match.Found;
}
