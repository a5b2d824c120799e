// Runs of whole lines: found by the line scans (scan/scan_lines.h), then written in one go.
#include "patcher/line_runs.h"

#include <initializer_list>

#include "platform/control_bytes.h"
#include "scan/scan_lines.h"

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
                             end == TextLineEnd::Lf ? LineFeed : CarriageReturn);
    }
    TextSkip(input, run.length);
    return run.lines;
  }
  return 0;
}
