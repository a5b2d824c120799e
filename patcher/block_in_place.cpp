// The comparison of the bytes ahead with the command block, line by line as the reads take them.
#include "patcher/block_in_place.h"

#include "patcher/command_block.h"
#include "platform/control_bytes.h"

namespace {

struct Ahead {
  const unsigned char* Data;
  size_t Length;
  bool ToTheEnd;
};

// What the bytes ahead say of one line of the block at at: its text and its line end stand
// there (at moves past them), or they do not, or they end before it is known.
enum class LineAnswer { Stands, StandsAtTheEnd, Absent, Undecided };

LineAnswer LookForLine(const Ahead& ahead, size_t& at, const CommandBlockLine& line, bool last) {
  const LineAnswer cutShort = ahead.ToTheEnd ? LineAnswer::Absent : LineAnswer::Undecided;
  // The block's lines hold no line end and no Ctrl-Z, so a byte of the line's text that
  // differs ends the search wherever the source's line ends.
  for (size_t j = 0; j < line.Length; ++j, ++at) {
    if (at == ahead.Length) return cutShort;
    if (ahead.Data[at] != static_cast<unsigned char>(line.Text[j])) return LineAnswer::Absent;
  }
  // A text that stops at a Ctrl-Z or at the end of the file ends there: only the last line may,
  // since every line after it reads as empty.
  if (at == ahead.Length) {
    if (!ahead.ToTheEnd) return LineAnswer::Undecided;
    return last ? LineAnswer::StandsAtTheEnd : LineAnswer::Absent;
  }
  const unsigned char stop = ahead.Data[at];
  if (stop == CtrlZ) return last ? LineAnswer::StandsAtTheEnd : LineAnswer::Absent;
  if (stop != CarriageReturn && stop != LineFeed) return LineAnswer::Absent;
  ++at;
  // One LF right after a CR belongs to it; the last line's is left to the reads.
  if (stop == CarriageReturn && !last) {
    if (at == ahead.Length) return cutShort;
    if (ahead.Data[at] == LineFeed) ++at;
  }
  return LineAnswer::Stands;
}

}  // namespace

size_t BlockLookSpan() {
  size_t span = 0;
  for (const CommandBlockLine& line : CommandBlockLines) span += line.Length + 2u;
  return span;
}

BlockLook LookForBlock(const unsigned char* data, size_t length, bool toTheEnd) {
  const Ahead ahead{data, length, toTheEnd};
  size_t at = 0;
  for (int i = 0; i < CommandBlockLineCount; ++i) {
    const bool last = i + 1 == CommandBlockLineCount;
    switch (LookForLine(ahead, at, CommandBlockLines[i], last)) {
      case LineAnswer::Stands:
        break;
      case LineAnswer::StandsAtTheEnd:
        return BlockLook{BlockAnswer::Stands, at};
      case LineAnswer::Absent:
        return BlockLook{BlockAnswer::Absent, 0};
      case LineAnswer::Undecided:
        return BlockLook{};
    }
  }
  return BlockLook{BlockAnswer::Stands, at};
}
