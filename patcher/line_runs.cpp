// Runs of whole lines: found by the line scans (scan/scan_lines.h), then written in one go.
#include "patcher/line_runs.h"

#include <initializer_list>

#include "platform/control_bytes.h"
#include "scan/scan_lines.h"

size_t CopyLinesBeforePattern(TextFile& input, TextFile& output, const TextPattern& pattern) {
  const TextBuffered buffered = TextPeek(input);
  const size_t room = TextWriteRoom(output);
  // A line that ends in one byte grows by one when written: at most twice its size.
  const size_t asIs = buffered.Length < room ? buffered.Length : room;
  const size_t growing = buffered.Length < room / 2 ? buffered.Length : room / 2;
  for (const TextLineEnd end : {TextLineEnd::CrLf, TextLineEnd::Lf, TextLineEnd::Cr}) {
    const bool crLf = end == TextLineEnd::CrLf;
    const LineRun run = LinesBeforePattern(pattern, buffered.Data, crLf ? asIs : growing, end);
    if (run.Lines == 0) continue;
    if (crLf) {
      TextWrite(output, buffered.Data, run.Length);
    } else {
      TextWriteLinesWithCrLf(output, buffered.Data, run.Length,
                             end == TextLineEnd::Lf ? LineFeed : CarriageReturn);
    }
    TextSkip(input, run.Length);
    return run.Lines;
  }
  return 0;
}
