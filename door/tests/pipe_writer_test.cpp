// Pipe codes, SGR texts, the line end and the carrier gate's polling, on the real emulator and
// console with a recording FOSSIL driver.
#include "door/pipe_writer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "door_fixture.h"

namespace rztest {
namespace {

using ::testing::ElementsAreArray;

using SetColorStateTest = DoorTest;
using PipeOutTest = DoorTest;

struct PipeCodeCase {
  char letter;
  uint8_t colour;
  const char* sgr;
};

const PipeCodeCase PipeCodeCases[] = {
    {'b', 1, "\x1b[0;34m"},    {'g', 2, "\x1b[0;32m"},    {'c', 3, "\x1b[0;36m"},
    {'r', 4, "\x1b[0;31m"},    {'m', 5, "\x1b[0;35m"},    {'y', 6, "\x1b[0;33m"},
    {'w', 7, "\x1b[0m"},       {'D', 8, "\x1b[0;30;1m"},  {'B', 9, "\x1b[0;34;1m"},
    {'G', 10, "\x1b[0;32;1m"}, {'C', 11, "\x1b[0;36;1m"}, {'R', 12, "\x1b[0;31;1m"},
    {'M', 13, "\x1b[0;35;1m"}, {'Y', 14, "\x1b[0;33;1m"}, {'W', 15, "\x1b[0;1m"},
};

class PipeCodeTest : public DoorTest, public ::testing::WithParamInterface<PipeCodeCase> {};

TEST_P(PipeCodeTest, SelectsTheColourLocallyAndSendsItsSgrText) {
  const PipeCodeCase& code = GetParam();
  FossilPort.PortActive = true;
  ScreenAttr = 0x70;  // something no pipe code gives, so the change is visible
  PipeWrite(ShortOf(std::string{'|', code.letter} + "ok"));

  EXPECT_EQ(ScreenAttr, code.colour);
  EXPECT_EQ(Row(1, 1, 3), "ok ");
  EXPECT_EQ(Console.cells[0][0].attr, code.colour);
  EXPECT_EQ(Console.cells[0][1].attr, code.colour);
  EXPECT_EQ(Console.cursorColumn, 3);  // the SGR text drew nothing
  EXPECT_EQ(SentBytes(port_), std::string(code.sgr) + "ok");
}

TEST_P(PipeCodeTest, InactivePortGivesTheSameScreenWithoutDriverCalls) {
  const PipeCodeCase& code = GetParam();
  PipeWrite(ShortOf(std::string{'|', code.letter} + "ok"));
  EXPECT_EQ(ScreenAttr, code.colour);
  EXPECT_EQ(Colours(1, 1, 2), Repeat(static_cast<unsigned char>(code.letter), 2));
  EXPECT_EQ(port_.count, 0);
}

INSTANTIATE_TEST_SUITE_P(AllLetters, PipeCodeTest, ::testing::ValuesIn(PipeCodeCases),
                         [](const ::testing::TestParamInfo<PipeCodeCase>& param) {
                           const char letter = param.param.letter;
                           return std::string(letter >= 'a' ? "lower_" : "upper_") + letter;
                         });

struct SetColorCase {
  uint8_t attr;
  const char* sgr;
};

class SetColorTest : public DoorTest, public ::testing::WithParamInterface<SetColorCase> {};

TEST_P(SetColorTest, SendsTheWorkedSgrTextAndDrawsNothing) {
  FossilPort.PortActive = true;
  SetColor(GetParam().attr);
  EXPECT_EQ(SentBytes(port_), GetParam().sgr);
  EXPECT_EQ(ScreenAttr, GetParam().attr);
  EXPECT_EQ(Console.cursorColumn, 1);
  EXPECT_EQ(Console.cursorRow, 1);
  EXPECT_EQ(Console.cells[0][0].glyph, ' ');
}

INSTANTIATE_TEST_SUITE_P(
    WorkedAttributes, SetColorTest,
    ::testing::Values(SetColorCase{0x07, "\x1b[0m"}, SetColorCase{0x0F, "\x1b[0;1m"},
                      SetColorCase{0x1E, "\x1b[0;33;44;1m"}, SetColorCase{0x8C, "\x1b[0;31;1;5m"},
                      SetColorCase{0x70, "\x1b[0;30;47m"}, SetColorCase{0x00, "\x1b[0;30m"}));

TEST_F(SetColorStateTest, EveryAttributeSurvivesTheEmulatorFromAnyColourState) {
  for (int attr = 0; attr < 256; ++attr) {
    PipeWrite("\x1b[7;1;5m");  // reverse, bold and blink: a state SetColor must undo
    port_ = PortRecord{};
    FossilPort.PortActive = true;
    SetColor(static_cast<uint8_t>(attr));
    FossilPort.PortActive = false;
    EXPECT_EQ(ScreenAttr, attr) << "attribute " << attr;
    const std::string sgr = SentBytes(port_);
    EXPECT_LE(sgr.size(), 14u) << sgr;
    EXPECT_EQ(sgr.substr(0, 3), "\x1b[0") << sgr;
  }
  EXPECT_EQ(Console.cursorColumn, 1);  // no sequence was printed as text
}

struct DroppedPipeCase {
  const char* text;
  const char* drawn;
  uint8_t attr;
  const char* sent;
};

class DroppedPipeTest : public DoorTest, public ::testing::WithParamInterface<DroppedPipeCase> {};

TEST_P(DroppedPipeTest, DropsTheBarAndKeepsTheRest) {
  const DroppedPipeCase& c = GetParam();
  FossilPort.PortActive = true;
  PipeWrite(c.text);
  const std::string drawn = c.drawn;
  EXPECT_EQ(Row(1, 1, static_cast<int>(drawn.size()) + 1), drawn + " ");
  EXPECT_EQ(Console.cursorColumn, static_cast<int>(drawn.size()) + 1);
  EXPECT_EQ(ScreenAttr, c.attr);
  EXPECT_EQ(SentBytes(port_), c.sent);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DroppedPipeTest,
    ::testing::Values(DroppedPipeCase{"", "", 0x07, ""}, DroppedPipeCase{"|x", "x", 0x07, "x"},
                      DroppedPipeCase{"|1", "1", 0x07, "1"}, DroppedPipeCase{"| ", " ", 0x07, " "},
                      DroppedPipeCase{"||W", "", 0x0F, "\x1b[0;1m"},
                      DroppedPipeCase{"a|", "a", 0x07, "a"}, DroppedPipeCase{"|", "", 0x07, ""},
                      DroppedPipeCase{"|bx|Bx", "xx", 0x09, "\x1b[0;34mx\x1b[0;34;1mx"},
                      DroppedPipeCase{"|W|", "", 0x0F, "\x1b[0;1m"}));

TEST_F(PipeOutTest, EachCharacterAndLineEndIsPolledBeforeItGoesToThePort) {
  FossilPort.PortActive = true;
  PipeWrite("|Wa\rb");
  std::vector<std::string> expected;
  AppendSentTokens(expected, "\x1b[0;1ma");
  AppendLineEndTokens(expected);
  AppendSentTokens(expected, "b");
  EXPECT_THAT(CallTokens(port_), ElementsAreArray(expected));
}

TEST_F(PipeOutTest, CarriageReturnEndsTheLineLocallyAndSendsCrLfWhenActive) {
  FossilPort.PortActive = true;
  PipeWrite("ab\rcd");
  EXPECT_EQ(Row(1, 1, 3), "ab ");
  EXPECT_EQ(Row(2, 1, 3), "cd ");
  EXPECT_EQ(Console.cursorColumn, 3);
  EXPECT_EQ(Console.cursorRow, 2);
  EXPECT_EQ(SentBytes(port_), "ab\r\ncd");
}

TEST_F(PipeOutTest, CarriageReturnWithInactivePortSendsNothing) {
  PipeWrite("ab\rcd");
  EXPECT_EQ(Row(2, 1, 2), "cd");
  EXPECT_EQ(Console.cursorRow, 2);
  EXPECT_EQ(port_.count, 0);
}

TEST_F(PipeOutTest, BarBeforeCarriageReturnIsDroppedAndTheLineStillEnds) {
  PipeWrite("x|\ry");
  EXPECT_EQ(Row(1, 1, 2), "x ");
  EXPECT_EQ(Row(2, 1, 2), "y ");
}

TEST_F(PipeOutTest, CarriageReturnOnTheLastRowScrolls) {
  ConsoleGotoXY(1, 25);
  PipeWrite("x\ry");
  EXPECT_EQ(Row(24, 1, 1), "x");
  EXPECT_EQ(Row(25, 1, 1), "y");
  EXPECT_EQ(Console.cursorRow, 25);
}

TEST_F(PipeOutTest, LineEndBypassesTheEmulatorSoAnOpenSequenceSurvivesIt) {
  FossilPort.PortActive = true;
  PipeWrite("\x1b[\r1mZ");
  EXPECT_EQ(Row(1, 1, 3), "   ");  // nothing of the sequence was printed
  EXPECT_EQ(Row(2, 1, 2), "Z ");
  EXPECT_EQ(Console.cells[1][0].attr, 0x0F);  // ESC[1m completed after the line end
  EXPECT_EQ(SentBytes(port_), "\x1b[\r\n1mZ");
}

TEST_F(PipeOutTest, LineFeedAndOtherControlsAreOrdinaryCharacters) {
  FossilPort.PortActive = true;
  PipeWrite("a\nb");
  EXPECT_EQ(Row(1, 1, 1), "a");
  EXPECT_EQ(Row(2, 2, 2), "b");  // the console's line feed keeps the column
  EXPECT_EQ(SentBytes(port_), "a\nb");
}

TEST_F(PipeOutTest, PipeWriteLnEndsTheLine) {
  FossilPort.PortActive = true;
  PipeWriteLn("|Rhi");
  EXPECT_EQ(Colours(1, 1, 2), "RR");
  EXPECT_EQ(Console.cursorColumn, 1);
  EXPECT_EQ(Console.cursorRow, 2);
  EXPECT_EQ(SentBytes(port_), "\x1b[0;31;1mhi\r\n");
}

// The emulator's cursor-position report goes out through the port the door gave it, only while
// the port is active. Each character reaches the local screen before the port, so the report
// is sent while the request's final "n" is executed, before that "n" itself.
TEST_F(PipeOutTest, TheEmulatorsReportGoesToThePortWhileActive) {
  FossilPort.PortActive = true;
  ConsoleGotoXY(12, 5);
  PipeWrite("\x1b[6nx");
  EXPECT_EQ(SentBytes(port_), "\x1b[6\x1b[5;12Rnx");
  EXPECT_EQ(Row(5, 12, 13), "x ");
  FossilPort.PortActive = false;
  port_ = PortRecord{};
  PipeWrite("\x1b[6n");
  EXPECT_EQ(port_.count, 0);
}

class FullLineTest : public DoorTest, public ::testing::WithParamInterface<int> {};

TEST_P(FullLineTest, LineEndOnlyFitsBelowTheCapacity) {
  const int length = GetParam();
  FossilPort.PortActive = true;
  PipeWriteLn(ShortOf(Repeat('x', length)));
  const bool lineEnded = length < 255;
  const std::string sent = SentBytes(port_);
  EXPECT_EQ(sent, Repeat('x', length) + (lineEnded ? "\r\n" : ""));
  const int column = length % 80 + 1;
  const int row = length / 80 + 1;
  EXPECT_EQ(Console.cursorColumn, lineEnded ? 1 : column);
  EXPECT_EQ(Console.cursorRow, lineEnded ? row + 1 : row);
}

INSTANTIATE_TEST_SUITE_P(NearCapacity, FullLineTest, ::testing::Values(254, 255));

struct DecimalCase {
  int32_t value;
  const char* text;
};

class DecimalTextTest : public ::testing::TestWithParam<DecimalCase> {};

TEST_P(DecimalTextTest, DigitsWithoutPadding) {
  const ShortText text = DecimalText(GetParam().value);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(text.chars), text.length), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Values, DecimalTextTest,
                         ::testing::Values(DecimalCase{0, "0"}, DecimalCase{7, "7"},
                                           DecimalCase{47, "47"}, DecimalCase{-1, "-1"},
                                           DecimalCase{-305, "-305"},
                                           DecimalCase{INT32_MAX, "2147483647"},
                                           DecimalCase{INT32_MIN, "-2147483648"}));

}  // namespace
}  // namespace rztest
