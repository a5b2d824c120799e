// Runs of whole lines: found in windows of the buffered bytes, then written in one go.
#include "patcher/line_runs.h"

#include <initializer_list>

#include "patcher/scan_avx2.h"
#include "platform/simd_level.h"

namespace {

// A run of whole lines is looked at in windows that double from this size, so that a stop
// near the start of the buffered bytes costs little however many are buffered.
constexpr size_t FirstRunWindow = 256;

}  // namespace

LineRun LinesBeforePattern(const TextPattern& pattern, const unsigned char* data, size_t length,
                           TextLineEnd end) {
#ifdef RZ_SIMD_AVX2
  if (SimdLevelInUse() == SimdLevel::Avx2)
    return LinesBeforePatternAvx2(pattern, data, length, end);
#endif
  return LinesBeforePatternPlain(pattern, data, length, end);
}

LineRun LinesBeforePatternPlain(const TextPattern& pattern, const unsigned char* data,
                                size_t length, TextLineEnd end) {
  LineRun run;
  for (size_t window = FirstRunWindow;; window *= 2) {
    const unsigned char* from = data + run.length;
    const size_t rest = length - run.length;
    const size_t limit = window < rest ? window : rest;
    const TextLineRun more = TextWholeLines(from, limit, end);
    const size_t hit = FindText(pattern, from, more.length);
    if (hit < more.length) {
      // The lines that end before the hit; the one that holds it is left out.
      const TextLineRun before = TextWholeLines(from, hit, end);
      run.length += before.length;
      run.lines += before.lines;
      return run;
    }
    run.length += more.length;
    run.lines += more.lines;
    if (more.stoppedBy == TextRunStop::ForeignStop || limit == rest) return run;
  }
}

size_t CopyLinesBeforePattern(TextFile& input, TextFile& output, const TextPattern& pattern) {
  const TextBuffered buffered = TextPeek(input);
  const size_t room = TextWriteRoom(output);
  // A line that ends in one byte grows by one when written: at most twice its size.
  const size_t asIs = buffered.length < room ? buffered.length : room;
  const size_t growing = buffered.length < room / 2 ? buffered.length : room / 2;
  for (const TextLineEnd end : {TextLineEnd::CrLf, TextLineEnd::Lf, TextLineEnd::Cr}) {
    const bool crLf = end == TextLineEnd::CrLf;
    const LineRun run = LinesBeforePattern(pattern, buffered.data, crLf ? asIs : growing, end);
    if (run.lines == 0) continue;
    if (crLf) {
      TextWrite(output, buffered.data, run.length);
    } else {
      TextWriteLinesWithCrLf(output, buffered.data, run.length,
                             end == TextLineEnd::Lf ? '\n' : '\r');
    }
    TextSkip(input, run.length);
    return run.lines;
  }
  return 0;
}
