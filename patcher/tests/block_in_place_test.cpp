// The search for the block's lines in the bytes ahead, as the text-file reads take lines.
#include "patcher/block_in_place.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "patcher/command_block.h"

namespace {

// Puts the line end after the last line too, so the cases that need an open last line cut it off
// again.
std::string BlockWith(const std::string& lineEnd) {
  std::string bytes;
  for (const CommandBlockLine& line : CommandBlockLines)
    bytes += std::string(line.Text, line.Length) + lineEnd;
  return bytes;
}

const std::string CrLf = BlockWith("\r\n");

struct LookCase {
  const char* Name;
  std::string Data;
  // Tells that nothing follows Data. The same 1000-byte cut is Undecided without it, as the rest
  // may still come, and Absent with it.
  bool ToTheEnd;
  BlockAnswer Answer;
  // Counts up to the first byte of the last line's end: a CR LF block counts its closing CR but
  // not the LF, hence size() - 1. A last line closed by Ctrl-Z or by the end of the data adds
  // nothing.
  size_t Length;  // for Stands
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LookCase; without it a failing case is printed as raw bytes.
void PrintTo(const LookCase& c, std::ostream* os) {
  *os << c.Name;
}

std::vector<LookCase> LookCases() {
  const std::string noLastEnd = CrLf.substr(0, CrLf.size() - 2);
  // Offsets count from the start of the CR LF block. Its first line has 75 bytes, so Length + 1
  // cuts between CR and LF. Byte 2000 is a blank in the fill of a 70-byte line, so even a changed
  // blank makes the block Absent.
  return {
      {"CrLfThenMore", CrLf + "next\r\n", false, BlockAnswer::Stands, CrLf.size() - 1},
      {"LineFeeds", BlockWith("\n") + "x", false, BlockAnswer::Stands, BlockWith("\n").size()},
      {"CarriageReturns", BlockWith("\r") + "x", false, BlockAnswer::Stands,
       BlockWith("\r").size()},
      {"LastLineAtTheEnd", noLastEnd, true, BlockAnswer::Stands, noLastEnd.size()},
      {"LastLineAtCtrlZ", noLastEnd + "\x1A" + "more", false, BlockAnswer::Stands,
       noLastEnd.size()},
      {"CtrlZEndsAnEarlierLine", CrLf.substr(0, CommandBlockLines[0].Length) + "\x1A" + CrLf, false,
       BlockAnswer::Absent, 0},
      {"CutShortWithMoreToCome", CrLf.substr(0, 1000), false, BlockAnswer::Undecided, 0},
      {"CutShortAtTheEnd", CrLf.substr(0, 1000), true, BlockAnswer::Absent, 0},
      {"CutAfterACrWithMoreToCome", CrLf.substr(0, CommandBlockLines[0].Length + 1), false,
       BlockAnswer::Undecided, 0},
      {"OneByteChanged", std::string(CrLf).replace(2000, 1, "#"), false, BlockAnswer::Absent, 0},
      {"LineLonger", std::string(CrLf).insert(CommandBlockLines[0].Length, " "), false,
       BlockAnswer::Absent, 0},
      {"Empty", "", true, BlockAnswer::Absent, 0},
      {"NothingYet", "", false, BlockAnswer::Undecided, 0},
  };
}

class BlockInPlace : public testing::TestWithParam<LookCase> {};

TEST_P(BlockInPlace, AnswersAsTheReadsWouldTakeTheLines) {
  const LookCase& c = GetParam();
  const BlockLook look = LookForBlock(reinterpret_cast<const unsigned char*>(c.Data.data()),
                                      c.Data.size(), c.ToTheEnd);
  EXPECT_EQ(look.Answer, c.Answer);
  if (c.Answer == BlockAnswer::Stands) {
    EXPECT_EQ(look.Length, c.Length);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, BlockInPlace, testing::ValuesIn(LookCases()),
                         [](const testing::TestParamInfo<LookCase>& param) {
                           return param.param.Name;
                         });

// BlockLookSpan bytes always decide, whatever follows the block or stands in its place.
TEST(BlockInPlaceSpan, DecidesEveryPrefixOfItsLength) {
  const size_t span = BlockLookSpan();
  // LookForBlock is told that span bytes are there, so each string must hold at least that many.
  // The last two do by construction, the first only while span is at most the CR LF block plus
  // 100.
  for (const std::string& ahead : {CrLf + std::string(100, 'x'), std::string(span, 'x'),
                                   BlockWith("\n") + std::string(span, 'y')}) {
    const BlockLook look =
        LookForBlock(reinterpret_cast<const unsigned char*>(ahead.data()), span, false);
    EXPECT_NE(look.Answer, BlockAnswer::Undecided);
  }
}

}  // namespace
