#pragma once
// Whether the command block's lines already stand at a place: a source patched before holds
// them right after the line that follows its trigger, and must not get them once more.
#include <cstddef>

enum class BlockAnswer { Stands, Absent, Undecided };

struct BlockLook {
  BlockAnswer Answer = BlockAnswer::Undecided;
  size_t Length = 0;  // Stands: the bytes the block's lines take, their line ends included
};

// Do the block's 40 lines stand at the start of data, as the text-file reads take lines (a line
// ends at CR, LF or CR LF, at a Ctrl-Z, which is not taken, or at the end of the file)?
// toTheEnd: nothing follows data. Undecided only when data ends before the answer and more may
// follow; BlockLookSpan bytes always decide.
BlockLook LookForBlock(const unsigned char* data, size_t length, bool toTheEnd);

// The most bytes an answer needs to see: the block's text with two line-end bytes a line.
size_t BlockLookSpan();
