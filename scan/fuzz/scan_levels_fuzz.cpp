// libFuzzer target for the byte scans (clang builds only): at every level of vector
// instructions this machine has, each scan of scan/scan_lines.h must give what its portable
// way gives, and the line test fed in pieces what the naive scan gives. The first byte picks
// the pattern, the way lines end and the size of the pieces; the second, for a pattern taken
// from the input, its length.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "scan/scan_contains_text.h"
#include "scan/scan_level.h"
#include "scan/scan_lines.h"
#include "scan/tests/scan_reference.h"

namespace {

void Check(bool holds) {
  if (!holds) __builtin_trap();
}

struct Answers {
  std::vector<size_t> LineStops;  // FindLineStop from every start
  TextLineRun WholeLines;
  size_t Copied = 0;
  std::vector<unsigned char> Copy;
  size_t Found = 0;
  LineRun Run;
};

Answers Scan(const TextPattern& pattern, const unsigned char* data, size_t length, TextLineEnd end,
             unsigned char lineEnd) {
  Answers answers;
  for (size_t from = 0; from <= length; from += 1 + from / 8) {
    answers.LineStops.push_back(
        static_cast<size_t>(FindLineStop(data + from, data + length) - data));
  }
  answers.WholeLines = TextWholeLines(data, length, end);
  answers.Copy.assign(2 * length + 64, 0);
  answers.Copied = CopyWithCrLf(data, length, lineEnd, answers.Copy.data(), answers.Copy.size());
  answers.Copy.resize(answers.Copied);
  answers.Found = FindText(pattern, data, length);
  answers.Run = LinesBeforePattern(pattern, data, length, end);
  return answers;
}

// The portable ways called by name, whatever the level.
Answers ScanPortably(const TextPattern& pattern, const unsigned char* data, size_t length,
                     TextLineEnd end, unsigned char lineEnd) {
  SimdLevelUse(SimdLevel::Portable);
  Answers answers;
  for (size_t from = 0; from <= length; from += 1 + from / 8) {
    answers.LineStops.push_back(
        static_cast<size_t>(FindLineStopPortable(data + from, data + length) - data));
  }
  answers.WholeLines = TextWholeLinesPortable(data, length, end);
  answers.Copy.assign(2 * length + 64, 0);
  answers.Copied = CopyWithCrLfPortable(data, length, lineEnd, answers.Copy.data());
  answers.Copy.resize(answers.Copied);
  answers.Found = FindTextPortable(pattern, data, length);
  answers.Run = LinesBeforePatternPlain(pattern, data, length, end);
  return answers;
}

void CheckSame(const Answers& got, const Answers& want) {
  Check(got.LineStops == want.LineStops);
  Check(got.WholeLines.Length == want.WholeLines.Length);
  Check(got.WholeLines.Lines == want.WholeLines.Lines);
  Check(got.WholeLines.StoppedBy == want.WholeLines.StoppedBy);
  Check(got.Copied == want.Copied && got.Copy == want.Copy);
  Check(got.Found == want.Found);
  Check(got.Run.Length == want.Run.Length && got.Run.Lines == want.Run.Lines);
}

// The line test fed in pieces of the given size, against the naive scan over the whole line.
void CheckLineTest(const std::string& patternText, const TextPattern& pattern,
                   const std::string& line, size_t pieceSize) {
  TextMatch match;
  for (size_t at = 0;; at += pieceSize) {
    const size_t take = line.size() - at < pieceSize ? line.size() - at : pieceSize;
    const bool last = at + take == line.size();
    ContainsTextFeed(match, pattern, reinterpret_cast<const unsigned char*>(line.data()) + at, take,
                     last);
    if (last) break;
  }
  Check(match.Found == rztest::ReferenceContains(line, patternText));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  if (size < 2) return 0;
  const uint8_t settings = input[0];
  std::string patternText;
  const unsigned char* data = input + 2;
  size_t length = size - 2;
  switch (settings & 3) {
    case 0:
      patternText = "CASE \"RC\"";
      break;
    case 1:
      patternText = "rpr$ = \"\"";
      break;
    default: {
      // A pattern from the input itself, so that its characters are what the text is full of.
      const size_t taken = 1 + input[1] % 12 < length ? 1 + input[1] % 12 : length;
      if (taken == 0) return 0;
      patternText.assign(reinterpret_cast<const char*>(data), taken);
      // A pattern is the text of one line: the bytes that end one become others.
      for (char& ch : patternText) {
        if (ch == '\r' || ch == '\n' || ch == '\x1A') ch = static_cast<char>(ch + 1);
      }
      data += taken;
      length -= taken;
    }
  }
  const TextPattern pattern = TextPatternOf(ShortFromBytes<255>(
      reinterpret_cast<const unsigned char*>(patternText.data()), patternText.size()));
  const TextLineEnd end = static_cast<TextLineEnd>((settings >> 2) % 3);
  const unsigned char lineEnd = (settings & 0x20) != 0 ? '\r' : '\n';
  const size_t pieceSizes[4] = {1, 7, 32, 100000};
  const size_t pieceSize = pieceSizes[(settings >> 6) & 3];
  const std::string line(reinterpret_cast<const char*>(data), length);

  const Answers want = ScanPortably(pattern, data, length, end, lineEnd);
  for (const SimdLevel level : SimdLevels) {
    if (!SimdLevelUse(level)) continue;
    CheckSame(Scan(pattern, data, length, end, lineEnd), want);
    CheckLineTest(patternText, pattern, line, pieceSize);
  }
  SimdLevelReset();
  return 0;
}
