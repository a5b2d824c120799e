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

// One pipe code: its letter, the attribute it selects and the SGR text the port gets. Colour
// numbers and SGR digits are ordered differently: red is attribute 4 but SGR 31, blue is attribute
// 1 but SGR 34.
struct PipeCodeCase {
  char Letter;
  uint8_t Colour;
  const char* Sgr;
};

// An upper-case letter is its lower-case colour plus 8, sent as the same SGR text with ";1" for
// bold: 'b' is 1 and 'B' is 9. 'D' is black plus 8 and has no lower-case partner. Colour 7 is what
// the reset leaves, so 'w' needs no foreground number.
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
  // The braces build the two characters of the pipe code. Parentheses would select the
  // count-and-character constructor and repeat the letter 124 times, the value of '|'.
  PipeWrite(ShortOf(std::string{'|', code.Letter} + "ok"));

  EXPECT_EQ(ScreenAttr, code.Colour);
  EXPECT_EQ(Row(1, 1, 3), "ok ");
  EXPECT_EQ(Console.Cells[0][0].Attr, code.Colour);
  EXPECT_EQ(Console.Cells[0][1].Attr, code.Colour);
  EXPECT_EQ(Console.CursorColumn, 3);  // the SGR text drew nothing
  EXPECT_EQ(SentBytes(Port), std::string(code.Sgr) + "ok");
}

// Relies on the fixture starting with the port inactive.
TEST_P(PipeCodeTest, InactivePortGivesTheSameScreenWithoutDriverCalls) {
  const PipeCodeCase& code = GetParam();
  PipeWrite(ShortOf(std::string{'|', code.Letter} + "ok"));
  EXPECT_EQ(ScreenAttr, code.Colour);
  EXPECT_EQ(Colours(1, 1, 2), Repeat(static_cast<unsigned char>(code.Letter), 2));
  EXPECT_EQ(Port.Count, 0);
}

INSTANTIATE_TEST_SUITE_P(AllLetters, PipeCodeTest, ::testing::ValuesIn(PipeCodeCases),
                         [](const ::testing::TestParamInfo<PipeCodeCase>& param) {
                           // GoogleTest wants unique names of letters, digits and underscores. The
                           // prefix gives lower_b and upper_B, which differ in more than case.
                           const char letter = param.param.Letter;
                           return std::string(letter >= 'a' ? "lower_" : "upper_") + letter;
                         });

struct SetColorCase {
  uint8_t Attr;
  const char* Sgr;
};

class SetColorTest : public DoorTest, public ::testing::WithParamInterface<SetColorCase> {};

TEST_P(SetColorTest, SendsTheWorkedSgrTextAndDrawsNothing) {
  FossilPort.PortActive = true;
  SetColor(GetParam().Attr);
  EXPECT_EQ(SentBytes(Port), GetParam().Sgr);
  EXPECT_EQ(ScreenAttr, GetParam().Attr);
  EXPECT_EQ(Console.CursorColumn, 1);
  EXPECT_EQ(Console.CursorRow, 1);
  EXPECT_EQ(Console.Cells[0][0].Glyph, ' ');
}

// 0x1E splits into background 1 (44) and foreground 14, which is yellow (33) plus bold (1). In
// 0x8C the top bit adds blink (5). Foreground 7 and background 0 are left out because the leading
// reset already gives them, so 0x07 is the bare reset.
INSTANTIATE_TEST_SUITE_P(
    WorkedAttributes, SetColorTest,
    ::testing::Values(SetColorCase{0x07, "\x1b[0m"}, SetColorCase{0x0F, "\x1b[0;1m"},
                      SetColorCase{0x1E, "\x1b[0;33;44;1m"}, SetColorCase{0x8C, "\x1b[0;31;1;5m"},
                      SetColorCase{0x70, "\x1b[0;30;47m"}, SetColorCase{0x00, "\x1b[0;30m"}));

TEST_F(SetColorStateTest, EveryAttributeSurvivesTheEmulatorFromAnyColourState) {
  // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
  for (int attr = 0; attr < 256; ++attr) {
    PipeWrite("\x1b[7;1;5m");  // reverse, bold and blink: a state SetColor must undo
    // A fresh record for each attribute, so that the size and prefix checks below see the text of
    // one SetColor call.
    Port = PortRecord{};
    FossilPort.PortActive = true;
    SetColor(static_cast<uint8_t>(attr));
    // Switched off again so that the next round's raw sequence changes the local state without
    // driver calls.
    FossilPort.PortActive = false;
    EXPECT_EQ(ScreenAttr, attr) << "attribute " << attr;
    const std::string sgr = SentBytes(Port);
    // The longest text has every part: ESC, "[0", ";3x", ";4x", ";1", ";5" and "m" make 1 + 2 + 3
    // + 3 + 2 + 2 + 1 = 14 characters.
    EXPECT_LE(sgr.size(), 14u) << sgr;
    EXPECT_EQ(sgr.substr(0, 3), "\x1b[0") << sgr;
  }
  EXPECT_EQ(Console.CursorColumn, 1);  // no sequence was printed as text
}

struct DroppedPipeCase {
  const char* Text;
  const char* Drawn;
  uint8_t Attr;
  const char* Sent;
};

class DroppedPipeTest : public DoorTest, public ::testing::WithParamInterface<DroppedPipeCase> {};

// Reads one cell beyond the expected text, so a bar or letter drawn by mistake shows up even when
// nothing should be drawn.
TEST_P(DroppedPipeTest, DropsTheBarAndKeepsTheRest) {
  const DroppedPipeCase& c = GetParam();
  FossilPort.PortActive = true;
  PipeWrite(c.Text);
  const std::string drawn = c.Drawn;
  EXPECT_EQ(Row(1, 1, static_cast<int>(drawn.size()) + 1), drawn + " ");
  EXPECT_EQ(Console.CursorColumn, static_cast<int>(drawn.size()) + 1);
  EXPECT_EQ(ScreenAttr, c.Attr);
  EXPECT_EQ(SentBytes(Port), c.Sent);
}

// A bar is dropped when no colour letter follows, and the character after it is then looked at
// afresh. So in "||W" the first bar vanishes and the second still starts a code, giving 0x0F and
// no glyph. A bar at the end of the text has nothing to join and vanishes too.
INSTANTIATE_TEST_SUITE_P(
    Cases, DroppedPipeTest,
    ::testing::Values(DroppedPipeCase{"", "", 0x07, ""}, DroppedPipeCase{"|x", "x", 0x07, "x"},
                      DroppedPipeCase{"|1", "1", 0x07, "1"}, DroppedPipeCase{"| ", " ", 0x07, " "},
                      DroppedPipeCase{"||W", "", 0x0F, "\x1b[0;1m"},
                      DroppedPipeCase{"a|", "a", 0x07, "a"}, DroppedPipeCase{"|", "", 0x07, ""},
                      DroppedPipeCase{"|bx|Bx", "xx", 0x09, "\x1b[0;34mx\x1b[0;34;1mx"},
                      DroppedPipeCase{"|W|", "", 0x0F, "\x1b[0;1m"}));

// Compares the whole sequence of driver calls, because the bytes alone would not show a missing or
// misplaced poll. The SGR characters made from "|W" are expected in the same way as the typed "a".
TEST_F(PipeOutTest, EachCharacterAndLineEndIsPolledBeforeItGoesToThePort) {
  FossilPort.PortActive = true;
  PipeWrite("|Wa\rb");
  std::vector<std::string> expected;
  AppendSentTokens(expected, "\x1b[0;1ma");
  AppendLineEndTokens(expected);
  AppendSentTokens(expected, "b");
  EXPECT_THAT(CallTokens(Port), ElementsAreArray(expected));
}

TEST_F(PipeOutTest, CarriageReturnEndsTheLineLocallyAndSendsCrLfWhenActive) {
  FossilPort.PortActive = true;
  PipeWrite("ab\rcd");
  EXPECT_EQ(Row(1, 1, 3), "ab ");
  EXPECT_EQ(Row(2, 1, 3), "cd ");
  EXPECT_EQ(Console.CursorColumn, 3);
  EXPECT_EQ(Console.CursorRow, 2);
  EXPECT_EQ(SentBytes(Port), "ab\r\ncd");
}

TEST_F(PipeOutTest, CarriageReturnWithInactivePortSendsNothing) {
  PipeWrite("ab\rcd");
  EXPECT_EQ(Row(2, 1, 2), "cd");
  EXPECT_EQ(Console.CursorRow, 2);
  EXPECT_EQ(Port.Count, 0);
}

// A carriage return is not a colour letter, so the bar must not swallow it.
TEST_F(PipeOutTest, BarBeforeCarriageReturnIsDroppedAndTheLineStillEnds) {
  PipeWrite("x|\ry");
  EXPECT_EQ(Row(1, 1, 2), "x ");
  EXPECT_EQ(Row(2, 1, 2), "y ");
}

// The line end on row 25 moves "x" up to row 24, and the cursor stays on the last row for "y".
TEST_F(PipeOutTest, CarriageReturnOnTheLastRowScrolls) {
  ConsoleGotoXY(1, 25);
  PipeWrite("x\ry");
  EXPECT_EQ(Row(24, 1, 1), "x");
  EXPECT_EQ(Row(25, 1, 1), "y");
  EXPECT_EQ(Console.CursorRow, 25);
}

// The carriage return splits ESC[1m in two. Locally it only moves the cursor, so the sequence
// completes on row 2 and "Z" gets 0x07 plus bold, 0x0F. The port gets CR LF in the middle of the
// sequence.
TEST_F(PipeOutTest, LineEndBypassesTheEmulatorSoAnOpenSequenceSurvivesIt) {
  FossilPort.PortActive = true;
  PipeWrite("\x1b[\r1mZ");
  EXPECT_EQ(Row(1, 1, 3), "   ");  // nothing of the sequence was printed
  EXPECT_EQ(Row(2, 1, 2), "Z ");
  EXPECT_EQ(Console.Cells[1][0].Attr, 0x0F);  // ESC[1m completed after the line end
  EXPECT_EQ(SentBytes(Port), "\x1b[\r\n1mZ");
}

// Only a carriage return is turned into CR LF. A line feed goes out as the single byte it is, and
// "b" lands in column 2 of the next row.
TEST_F(PipeOutTest, LineFeedAndOtherControlsAreOrdinaryCharacters) {
  FossilPort.PortActive = true;
  PipeWrite("a\nb");
  EXPECT_EQ(Row(1, 1, 1), "a");
  EXPECT_EQ(Row(2, 2, 2), "b");  // the console's line feed keeps the column
  EXPECT_EQ(SentBytes(Port), "a\nb");
}

TEST_F(PipeOutTest, PipeWriteLnEndsTheLine) {
  FossilPort.PortActive = true;
  PipeWriteLn("|Rhi");
  EXPECT_EQ(Colours(1, 1, 2), "RR");
  EXPECT_EQ(Console.CursorColumn, 1);
  EXPECT_EQ(Console.CursorRow, 2);
  EXPECT_EQ(SentBytes(Port), "\x1b[0;31;1mhi\r\n");
}

// The emulator's cursor-position report goes out through the port the door gave it, only while
// the port is active. Each character reaches the local screen before the port, so the report
// is sent while the request's final "n" is executed, before that "n" itself.
TEST_F(PipeOutTest, TheEmulatorsReportGoesToThePortWhileActive) {
  FossilPort.PortActive = true;
  ConsoleGotoXY(12, 5);
  PipeWrite("\x1b[6nx");
  // The report gives the row first: column 12, row 5 becomes "5;12".
  EXPECT_EQ(SentBytes(Port), "\x1b[6\x1b[5;12Rnx");
  EXPECT_EQ(Row(5, 12, 13), "x ");
  FossilPort.PortActive = false;
  // Clears the calls of the first half, so the count below belongs to the second request alone.
  Port = PortRecord{};
  PipeWrite("\x1b[6n");
  EXPECT_EQ(Port.Count, 0);
}

class FullLineTest : public DoorTest, public ::testing::WithParamInterface<int> {};

// With 254 characters there is still room for the line end; with 255 the text is full and the line
// end is lost, on the screen and on the port alike.
TEST_P(FullLineTest, LineEndOnlyFitsBelowTheCapacity) {
  const int length = GetParam();
  FossilPort.PortActive = true;
  PipeWriteLn(ShortOf(Repeat('x', length)));
  const bool lineEnded = length < 255;
  const std::string sent = SentBytes(Port);
  EXPECT_EQ(sent, Repeat('x', length) + (lineEnded ? "\r\n" : ""));
  // The text starts at (1,1) and wraps at 80: 255 characters end at column 16 of row 4. 254 end at
  // column 15 of row 4, and the line end then moves to column 1 of row 5.
  const int column = length % 80 + 1;
  const int row = length / 80 + 1;
  EXPECT_EQ(Console.CursorColumn, lineEnded ? 1 : column);
  EXPECT_EQ(Console.CursorRow, lineEnded ? row + 1 : row);
}

INSTANTIATE_TEST_SUITE_P(NearCapacity, FullLineTest, ::testing::Values(254, 255));

struct DecimalCase {
  int32_t Value;
  const char* Text;
};

// Needs no console or port, so it does without the door fixture.
class DecimalTextTest : public ::testing::TestWithParam<DecimalCase> {};

TEST_P(DecimalTextTest, DigitsWithoutPadding) {
  const ShortText text = DecimalText(GetParam().Value);
  // Length bounds the text, so the comparison does not depend on a terminating zero.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(text.Chars), text.Length), GetParam().Text);
}

// INT32_MIN is the edge case: its magnitude, 2147483648, does not fit in an int32_t, so a plain
// negation before taking the digits would overflow.
INSTANTIATE_TEST_SUITE_P(Values, DecimalTextTest,
                         ::testing::Values(DecimalCase{0, "0"}, DecimalCase{7, "7"},
                                           DecimalCase{47, "47"}, DecimalCase{-1, "-1"},
                                           DecimalCase{-305, "-305"},
                                           DecimalCase{INT32_MAX, "2147483647"},
                                           DecimalCase{INT32_MIN, "-2147483648"}));

}  // namespace
}  // namespace rztest
