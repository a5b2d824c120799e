// The comparison of the bytes ahead with the command block, line by line as the reads take them.
#include "patcher/block_in_place.h"

#include "patcher/command_block.h"
#include "platform/control_bytes.h"

namespace {

BlockLook Undecided() {
  return BlockLook{};
}

BlockLook Absent() {
  return BlockLook{BlockAnswer::Absent, 0};
}

}  // namespace

size_t BlockLookSpan() {
  size_t span = 0;
  for (const CommandBlockLine& line : CommandBlockLines) span += line.length + 2u;
  return span;
}

BlockLook LookForBlock(const unsigned char* data, size_t length, bool toTheEnd) {
  size_t at = 0;
  for (int i = 0; i < CommandBlockLineCount; ++i) {
    const CommandBlockLine& line = CommandBlockLines[i];
    // The block's lines hold no line end and no Ctrl-Z, so a byte of the line's text that
    // differs ends the search wherever the source's line ends.
    for (size_t j = 0; j < line.length; ++j, ++at) {
      if (at == length) return toTheEnd ? Absent() : Undecided();
      if (data[at] != static_cast<unsigned char>(line.text[j])) return Absent();
    }
    const bool last = i + 1 == CommandBlockLineCount;
    // A text that stops at a Ctrl-Z or at the end of the file ends there: only the last line
    // may, since every line after it reads as empty.
    if (at == length) {
      if (!toTheEnd) return Undecided();
      return last ? BlockLook{BlockAnswer::Stands, at} : Absent();
    }
    const unsigned char stop = data[at];
    if (stop == CtrlZ) return last ? BlockLook{BlockAnswer::Stands, at} : Absent();
    if (stop != CarriageReturn && stop != LineFeed) return Absent();
    ++at;
    // One LF right after a CR belongs to it; the last line's is left to the reads.
    if (stop == CarriageReturn && !last) {
      if (at == length) return toTheEnd ? Absent() : Undecided();
      if (data[at] == LineFeed) ++at;
    }
  }
  return BlockLook{BlockAnswer::Stands, at};
}
