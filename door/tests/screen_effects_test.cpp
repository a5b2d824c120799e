// Framed boxes and fading text drawn through the real door console, emulator and console model.
#include "door/screen_effects.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/pipe_writer.h"
#include "door_fixture.h"

namespace rztest {
namespace {

// Frame glyphs as CP437 bytes. They are unsigned because all lie above 0x7F and would be negative
// in a signed char.
constexpr unsigned char TopLeft = 0xDA;
constexpr unsigned char Horizontal = 0xC4;
constexpr unsigned char TopRight = 0xBF;
constexpr unsigned char Vertical = 0xB3;
constexpr unsigned char BottomLeft = 0xC0;
constexpr unsigned char BottomRight = 0xD9;
constexpr unsigned char FullBlock = 0xDB;
constexpr unsigned char UpperHalf = 0xDF;

// Turns a glyph into a string so that pieces can be joined with "+"; two of the constants added
// directly would give an integer sum.
std::string Glyph(unsigned char ch) {
  return std::string(1, static_cast<char>(ch));
}

using FrameTest = DoorTest;

// Width 4 puts gleams after edge characters 1, 2 and 3 (400/400, 400/200, 400/120 in whole
// numbers). Four plain characters and three gleams of three make the 13 of the edge. In scheme 1
// that reads W, CWC, C, cCc, c, DcD, D.
TEST_F(FrameTest, WorkedFrameWithShadowCellByCell) {
  DrawFrame(1, 1, 4, 1, 1, 1);
  const std::string edge = Repeat(Horizontal, 13);
  const std::string edgeColours = "WCWCCcCccDcDD";

  EXPECT_EQ(Row(1, 1, 16), Glyph(TopLeft) + edge + Glyph(TopRight) + " ");
  EXPECT_EQ(Colours(1, 1, 15), "W" + edgeColours + "D");

  EXPECT_EQ(Row(2, 1, 17),
            Glyph(Vertical) + Repeat(' ', 13) + Glyph(Vertical) + Glyph(FullBlock) + " ");
  // The left side and the 13 spaces keep the first colour; only the right side and its shadow
  // block are dark.
  EXPECT_EQ(Colours(2, 1, 16), Repeat('W', 14) + "DD");

  EXPECT_EQ(Row(3, 1, 17), Glyph(BottomLeft) + edge + Glyph(BottomRight) + Glyph(FullBlock) + " ");
  EXPECT_EQ(Colours(3, 1, 16), "W" + edgeColours + "DD");

  // The shadow row starts two columns in and is one character longer than the edge, so it ends
  // under the shadow block in column 16.
  EXPECT_EQ(Row(4, 1, 17), "  " + Repeat(UpperHalf, 14) + " ");
  EXPECT_EQ(Colours(4, 1, 16), "WWWCWCCcCccDcDDD");

  EXPECT_EQ(Row(5, 1, 20), Repeat(' ', 20));
  EXPECT_EQ(Console.CursorColumn, 1);
  EXPECT_EQ(Console.CursorRow, 5);
}

TEST_F(FrameTest, WorkedFrameWithoutShadowStopsAfterTheBottomRow) {
  DrawFrame(1, 1, 4, 1, 1, 0);
  const std::string edge = Repeat(Horizontal, 13);
  EXPECT_EQ(Row(1, 1, 16), Glyph(TopLeft) + edge + Glyph(TopRight) + " ");
  EXPECT_EQ(Row(2, 1, 16), Glyph(Vertical) + Repeat(' ', 13) + Glyph(Vertical) + " ");
  EXPECT_EQ(Colours(2, 15, 15), "D");
  EXPECT_EQ(Row(3, 1, 16), Glyph(BottomLeft) + edge + Glyph(BottomRight) + " ");
  EXPECT_EQ(Row(4, 1, 20), Repeat(' ', 20));
  EXPECT_EQ(Console.CursorColumn, 1);
  EXPECT_EQ(Console.CursorRow, 4);
}

// The frame takes rows 3 to 5, so the cursor ends on row 6. A frame at column 1 could not tell
// this from a return to the line's start, which is what happens with a shadow.
TEST_F(FrameTest, WithoutShadowTheCursorStaysInTheFrameColumn) {
  DrawFrame(5, 3, 4, 1, 1, 0);
  EXPECT_EQ(Console.CursorColumn, 5);
  EXPECT_EQ(Console.CursorRow, 6);
}

struct NarrowCase {
  int Width;
  const char* TopColours;     // "┌", the edge and "┐"
  const char* ShadowColours;  // the two spaces and every "▀"
};

// Below width 4 some gleam positions round down to 0 or fall together, and a gleam that is not
// drawn shortens the edge by three. Width 2 gives positions 0, 1 and 1: one gleam and an edge of 5
// characters, while the body still has 11 spaces.
class NarrowFrameTest : public DoorTest, public ::testing::WithParamInterface<NarrowCase> {};

TEST_P(NarrowFrameTest, EdgesHaveFewerGleamsWhileTheBodyKeepsItsWidth) {
  const NarrowCase& c = GetParam();
  DrawFrame(1, 1, static_cast<uint8_t>(c.Width), 1, 1, 1);
  const std::string top = c.TopColours;
  const std::string shadow = c.ShadowColours;
  // The colour string covers both corners, which are not part of the edge.
  const int edgeLength = static_cast<int>(top.size()) - 2;
  const std::string edge = Repeat(Horizontal, edgeLength);

  EXPECT_EQ(Row(1, 1, edgeLength + 3), Glyph(TopLeft) + edge + Glyph(TopRight) + " ");
  EXPECT_EQ(Colours(1, 1, edgeLength + 2), top);

  const int bodyWidth = c.Width + 11;
  EXPECT_EQ(Row(2, 1, bodyWidth + 2),
            Glyph(Vertical) + Repeat(' ', c.Width + 9) + Glyph(Vertical) + Glyph(FullBlock) + " ");
  EXPECT_EQ(Colours(2, 1, bodyWidth + 1), Repeat('W', c.Width + 10) + "DD");

  EXPECT_EQ(Row(3, 1, edgeLength + 4),
            Glyph(BottomLeft) + edge + Glyph(BottomRight) + Glyph(FullBlock) + " ");
  // The bottom edge repeats the colours of the top, but its right corner is dark at any width, as
  // is the shadow block after it.
  EXPECT_EQ(Colours(3, 1, edgeLength + 3), top.substr(0, top.size() - 1) + "DD");

  EXPECT_EQ(Row(4, 1, static_cast<int>(shadow.size()) + 1),
            "  " + Repeat(UpperHalf, static_cast<int>(shadow.size()) - 2) + " ");
  EXPECT_EQ(Colours(4, 1, static_cast<int>(shadow.size())), shadow);
}

INSTANTIATE_TEST_SUITE_P(Widths0To3, NarrowFrameTest,
                         ::testing::Values(NarrowCase{0, "WW", "WWW"}, NarrowCase{1, "WWW", "WWWW"},
                                           NarrowCase{2, "WWCWCCC", "WWWCWCCC"},
                                           NarrowCase{3, "WWCWCCcCccc", "WWWCWCCcCccc"}));

class WideFrameTest : public DoorTest, public ::testing::WithParamInterface<int> {};

TEST_P(WideFrameTest, EveryEdgeHoldsWidthPlusNineAndLinesUp) {
  const int w = GetParam();
  const int x = 2, y = 3, h = 2;
  DrawFrame(x, y, static_cast<uint8_t>(w), h, 2, 1);  // scheme 2: W R r D
  // The left corner is at x and the edge holds w + 9 characters, so this is the column of the
  // right corner. At width 66 it is 78, and the checks that read to right + 2 end exactly at
  // column 80.
  const int right = x + w + 10;

  EXPECT_EQ(Row(y, x, right + 1),
            Glyph(TopLeft) + Repeat(Horizontal, w + 9) + Glyph(TopRight) + " ");
  const std::string top = Colours(y, x, right);
  EXPECT_EQ(top.front(), 'W');
  EXPECT_EQ(top.back(), 'D');
  // Plain edge characters run W, then R, r and D; gleams are three characters each. Only the
  // simple regular expressions of every host: no groups.
  EXPECT_THAT(top, ::testing::MatchesRegex("WW+RWRR+rRrr+DrDD+"));
  for (int r = y + 1; r <= y + h; ++r) {
    EXPECT_EQ(Row(r, x, right + 2),
              Glyph(Vertical) + Repeat(' ', w + 9) + Glyph(Vertical) + Glyph(FullBlock) + " ");
  }
  EXPECT_EQ(Row(y + h + 1, x, right + 2), Glyph(BottomLeft) + Repeat(Horizontal, w + 9) +
                                              Glyph(BottomRight) + Glyph(FullBlock) + " ");
  EXPECT_EQ(Colours(y + h + 1, x + 1, right - 1), top.substr(1, top.size() - 2));
  EXPECT_EQ(Row(y + h + 2, x, right + 2), "  " + Repeat(UpperHalf, w + 10) + " ");
  EXPECT_EQ(Colours(y + h + 2, right + 1, right + 1), "D");
  EXPECT_EQ(Console.CursorColumn, 1);
  EXPECT_EQ(Console.CursorRow, y + h + 3);
}

INSTANTIATE_TEST_SUITE_P(Widths, WideFrameTest, ::testing::Values(4, 10, 40, 66));

// One edge as glyphs and colour letters: w characters, and after the r-th, if r is one of
// the positions, three more in colours j+1, j, j+1 of the scheme (j counting the gleams so
// far); plain characters take the colour left current.
struct EdgeCells {
  std::string Glyphs;
  std::string Colours;
};

// Works out the edge separately from DrawFrame, so a slip in the drawing code is not repeated in
// the expectation.
EdgeCells ExpectedEdge(unsigned char edge, int w, const int (&positions)[3], const char* scheme) {
  EdgeCells cells;
  char current = scheme[0];
  int j = 0;
  for (int r = 1; r <= w; ++r) {
    cells.Glyphs += static_cast<char>(edge);
    cells.Colours += current;
    // Counting starts at 1, so a position of 0 gives no gleam, and equal positions give one
    // between them. There are three positions, so j stays within the scheme's four letters.
    if (r != positions[0] && r != positions[1] && r != positions[2]) continue;
    ++j;
    cells.Glyphs += Repeat(edge, 3);
    cells.Colours += {scheme[j], scheme[j - 1], scheme[j]};
    current = scheme[j];
  }
  return cells;
}

struct ShadowCase {
  int Width;
  uint8_t Scheme;
  const char* Letters;  // the scheme's four colour letters
};

// GoogleTest finds this by argument lookup and uses it to name the case in a failure. The scheme
// is widened to int because a uint8_t would print as a character.
void PrintTo(const ShadowCase& c, std::ostream* os) {
  *os << "width " << c.Width << ", scheme " << int{c.Scheme};
}

class ShadowRowTest : public DoorTest, public ::testing::WithParamInterface<ShadowCase> {};

// The shadow row: two spaces, the edge of "▀" with its own gleam positions, one more "▀".
// The top edge is checked the same way, with the edge positions.
TEST_P(ShadowRowTest, GleamsWhereTheWidthPutsThem) {
  const ShadowCase& c = GetParam();
  const int x = 1, y = 1, h = 1, w = c.Width;
  DrawFrame(x, y, static_cast<uint8_t>(w), h, c.Scheme, 1);

  // Whole-number division, as the positions count characters. Width 67 gives 17, 37 and 55 here,
  // and 16, 33 and 55 for the edge below, so the gleams of the two rows do not line up.
  const int shadowAt[3] = {100 * w / 380, 100 * w / 180, 100 * w / 120};
  const EdgeCells shadow = ExpectedEdge(UpperHalf, w, shadowAt, c.Letters);
  // Width 0 has no edge characters, and back() on an empty string is undefined, so the first
  // colour stands in.
  const char last = shadow.Colours.empty() ? c.Letters[0] : shadow.Colours.back();
  const std::string glyphs = "  " + shadow.Glyphs + Glyph(UpperHalf);
  const std::string colours = std::string(2, c.Letters[0]) + shadow.Colours + last;
  const int end = x + static_cast<int>(glyphs.size()) - 1;
  // Stops the test before the reads below could run past the 80-column row.
  ASSERT_LE(end, 80);
  EXPECT_EQ(Row(y + h + 2, x, end), glyphs);
  EXPECT_EQ(Colours(y + h + 2, x, end), colours);
  if (end < 80) {
    EXPECT_EQ(Row(y + h + 2, end + 1, 80), Repeat(' ', 80 - end));
  }

  const int edgeAt[3] = {100 * w / 400, 100 * w / 200, 100 * w / 120};
  const EdgeCells top = ExpectedEdge(Horizontal, w, edgeAt, c.Letters);
  const int topEnd = x + static_cast<int>(top.Glyphs.size()) + 1;
  EXPECT_EQ(Row(y, x, topEnd), Glyph(TopLeft) + top.Glyphs + Glyph(TopRight));
  EXPECT_EQ(Colours(y, x + 1, topEnd - 1), top.Colours);
}

// Every width a frame of the fatal screen has (2 to 67) and more, up to the widest frame that
// fits from column 1; the small widths have fewer gleams.
std::vector<ShadowCase> ShadowCases() {
  std::vector<ShadowCase> cases;
  // Width 68 is the limit: two spaces, 68 + 9 edge characters and the last "▀" fill exactly 80
  // columns.
  for (int w = 0; w <= 68; ++w) {
    cases.push_back({w, 2, "WRrD"});
    cases.push_back({w, 5, "CBbD"});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Widths0To68, ShadowRowTest, ::testing::ValuesIn(ShadowCases()));

// With no body rows the frame takes rows 1 and 2, the shadow row 3, and the cursor ends on row 4.
TEST_F(FrameTest, HeightZeroPutsTheBottomRightUnderTheTop) {
  DrawFrame(1, 1, 4, 0, 1, 1);
  EXPECT_EQ(Row(1, 1, 1), Glyph(TopLeft));
  EXPECT_EQ(Row(2, 1, 1), Glyph(BottomLeft));
  EXPECT_EQ(Row(2, 15, 16), Glyph(BottomRight) + Glyph(FullBlock));
  EXPECT_EQ(Row(3, 1, 3), "  " + Glyph(UpperHalf));
  EXPECT_EQ(Console.CursorColumn, 1);
  EXPECT_EQ(Console.CursorRow, 4);
}

TEST_F(FrameTest, BodySpacesEraseWhatWasThere) {
  // Fills the first six rows, so that any cell the frame skips still shows an "X".
  for (int i = 0; i < 80 * 6; ++i) ConsoleWriteChar('X');
  DrawFrame(3, 1, 4, 2, 1, 0);
  EXPECT_EQ(Row(2, 1, 18), "XX" + Glyph(Vertical) + Repeat(' ', 13) + Glyph(Vertical) + "X");
  EXPECT_EQ(Row(3, 4, 16), Repeat(' ', 13));
}

// Checks glyphs and cursor only; the colours for such a scheme are not pinned down.
TEST_F(FrameTest, SchemeOutsideTheTableStillDrawsOnlyFrameGlyphs) {
  for (uint8_t scheme : {uint8_t{0}, uint8_t{9}, uint8_t{255}}) {
    ConsoleReset();
    DrawFrame(1, 1, 4, 1, scheme, 1);
    EXPECT_EQ(Row(1, 1, 16), Glyph(TopLeft) + Repeat(Horizontal, 13) + Glyph(TopRight) + " ")
        << int{scheme};
    EXPECT_EQ(Row(4, 1, 17), "  " + Repeat(UpperHalf, 14) + " ") << int{scheme};
    EXPECT_EQ(Console.CursorRow, 5);
  }
}

// What the screen showed at one wait: the four text cells, their colours and the cursor.
struct FadePass {
  std::string Glyphs;
  std::string Colours;
  uint8_t Column;
  uint8_t Row;
};

// Shared by the tests because the hook that fills it is a plain function. Each test that installs
// the hook must clear it first, or passes from an earlier test would be counted.
std::vector<FadePass> Passes;

// Runs at each wait, when a pass is drawn and the next has not yet overwritten it. It reads row 4,
// columns 10 to 13, so the tests using it must place their text at (10, 4).
void RecordFadePass(uint16_t) {
  Passes.push_back({RowText(Console, 4, 10, 13), RowColours(Console, 4, 10, 13),
                    Console.CursorColumn, Console.CursorRow});
}

using FadeTest = DoorTest;
using CursorTest = DoorTest;

struct FadeCase {
  int Scheme;
  const char* Order;  // the colour of each pass, first to last
};

class FadeTextTest : public DoorTest, public ::testing::WithParamInterface<FadeCase> {
 protected:
  // The base set-up runs first, so the hook is installed on top of whatever state it prepares.
  void SetUp() override {
    DoorTest::SetUp();
    Passes.clear();
    OnWait = RecordFadePass;
  }
};

TEST_P(FadeTextTest, FourPassesFromDarkGreyToTheBrightestColour) {
  const FadeCase& c = GetParam();
  FadeText(10, 4, ShortFrom("Fade"), 25, static_cast<uint8_t>(c.Scheme));
  // Has to stop the test on failure, because the loop below indexes four entries.
  ASSERT_EQ(Passes.size(), 4u);
  for (size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(Passes[k].Glyphs, "Fade") << k;
    EXPECT_EQ(Passes[k].Colours, Repeat(static_cast<unsigned char>(c.Order[k]), 4)) << k;
    // Four letters from column 10 leave the cursor in column 14; every pass must start again at
    // column 10 for this to hold.
    EXPECT_EQ(Passes[k].Column, 14) << k;
    EXPECT_EQ(Passes[k].Row, 4) << k;
  }
  EXPECT_EQ(Waits.Count, 4);
  EXPECT_EQ(Waits.Total, 4 * 25);
}

// A fade runs through the scheme from its dark end: scheme 2 frames are W, R, r, D and its fade is
// D, r, R, W. In scheme 3 the last two passes share a colour, but both are still drawn and waited
// for.
INSTANTIATE_TEST_SUITE_P(AllSchemes, FadeTextTest,
                         ::testing::Values(FadeCase{1, "DcCW"}, FadeCase{2, "DrRW"},
                                           FadeCase{3, "DwWW"}, FadeCase{4, "DgGW"},
                                           FadeCase{5, "DbBC"}, FadeCase{6, "DmMW"},
                                           FadeCase{7, "DyYW"}, FadeCase{8, "DmcC"}));

// The code inside the text wins from "c" onwards, and the next pass sets its own colour again
// before "a". The fourth recorded cell lies past the three letters, so it stays blank in the
// default "w".
TEST_F(FadeTest, FadePipeCodesInsideTheTextOverrideTheFadeColour) {
  Passes.clear();
  OnWait = RecordFadePass;
  FadeText(10, 4, ShortFrom("ab|Rc"), 3, 1);
  ASSERT_EQ(Passes.size(), 4u);
  EXPECT_EQ(Passes[0].Colours, "DDRw");
  EXPECT_EQ(Passes[3].Colours, "WWRw");
  EXPECT_EQ(Passes[3].Glyphs, "abc ");
  EXPECT_EQ(Waits.Total, 4 * 3);
}

// The colour code goes in front and takes two of the 255 places, so 253 characters remain: 3 × 80
// + 13. That leaves the cursor in column 14 of row 4.
TEST_F(FadeTest, FadeOfAFullTextLosesItsLastTwoCharactersToTheColourCode) {
  std::string text;
  // Letters that change with the position make a shifted or doubled character visible, and none of
  // them is a bar that would be read as a code.
  for (int i = 0; i < 255; ++i) text += static_cast<char>('a' + i % 26);
  FadeText(1, 1, ShortOf(text), 1, 3);
  // 253 characters from (1,1): three full rows and 13 cells of the fourth.
  std::string shown;
  for (int row = 1; row <= 4; ++row) shown += Row(row, 1, 80);
  EXPECT_EQ(shown.substr(0, 253), text.substr(0, 253));
  EXPECT_EQ(shown[253], ' ');
  EXPECT_EQ(Console.CursorColumn, 14);
  EXPECT_EQ(Console.CursorRow, 4);
}

// Column 0 is off the screen, so the cursor is not moved and each pass continues where the last
// one ended. Four passes of "ab" fill columns 10 to 17 instead of overwriting each other.
TEST_F(FadeTest, FadeOffScreenWritesEachPassWhereTheCursorStands) {
  ConsoleGotoXY(10, 10);
  FadeText(0, 5, ShortFrom("ab"), 1, 1);
  EXPECT_EQ(Row(10, 10, 18), "abababab ");
  EXPECT_EQ(Colours(10, 10, 17), "DDccCCWW");
  EXPECT_EQ(Row(5, 1, 5), "     ");
}

TEST_F(CursorTest, HideCursorSwitchesTheCursorOff) {
  // Without this the test would also pass if the cursor had been off from the start.
  ASSERT_TRUE(Console.CursorVisible);
  HideCursor();
  EXPECT_FALSE(Console.CursorVisible);
}

}  // namespace
}  // namespace rztest
