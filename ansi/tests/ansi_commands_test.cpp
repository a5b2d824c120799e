// Command execution against the console model: colours, cursor moves, erasing, text modes,
// the cursor-position report and save/restore.
#include "ansi/ansi_commands.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "ansi/tests/ansi_test_support.h"
#include "platform/pc_colors.h"

namespace rztest {
namespace {

using CommandTest = AnsiTest;

// Attributes are compared as two hex digits because gtest prints a uint8_t as a character.
std::string Hex(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X", value);
  return text;
}

// ---- colours ----

struct ColorState {
  uint8_t Attr;
  bool Reverse, Bold;
};

void SetColorState(ColorState s) {
  ScreenAttr = s.Attr;
  AnsiCommand.AnsiReverse = s.Reverse;
  AnsiCommand.AnsiBold = s.Bold;
}

struct SgrCase {
  ColorState Before;
  const char* Sequence;  // after ESC[
  ColorState After;
};

// Each sequence applies its codes from left to right. "0;34;1" goes 0x07, 0x01, 0x09 from any
// start. "7" on bold 0x0F swaps to 0xF0, loses the blink bit to become 0x70, and bold then makes
// it 0x78.
const SgrCase SgrCases[] = {
    {{0x07, false, false}, "0;34;1m", {0x09, false, true}},
    {{0x70, true, false}, "0;34;1m", {0x09, false, true}},
    {{0xF8, true, true}, "0;34;1m", {0x09, false, true}},
    {{0x07, false, false}, "7m", {0x70, true, false}},
    {{0x0F, false, true}, "7m", {0x78, true, true}},
    {{0x07, false, false}, "7;27m", {0x07, false, false}},
    {{0x07, false, false}, "m", {0x0F, false, true}},
    {{0x07, false, false}, "4m", {0x0F, false, true}},
    {{0x07, false, false}, "8m", {0x00, false, false}},
    {{0x0F, false, true}, "8m", {0x08, false, true}},
    {{0x07, false, false}, "5m", {0x87, false, false}},
    {{0x8E, false, false}, "44m", {0x1E, false, false}},
    {{0x1F, false, false}, "31m", {0x14, false, false}},
    {{0x1F, false, true}, "31m", {0x1C, false, true}},
    {{0x9E, false, false}, "30m", {0x90, false, false}},  // foreground keeps background and blink
    {{0x1F, false, false}, "99m", {0x1F, false, false}},  // unknown: no change
    {{0x17, false, true}, "99m", {0x1F, false, true}},    // ...but bold still applies
    {{0x07, false, false}, "0;33;44;1;5m", {0x9E, false, true}},
    {{0x1E, false, false}, "7m", {0x61, true, false}},  // swapped, blink bit cleared
    {{0x70, true, false}, "31m", {0x40, true, false}},  // colours apply to the unreversed form
    {{0x70, true, false}, "44m", {0x71, true, false}},
    {{0x70, true, false}, "1m", {0x78, true, true}},   // bold brightens the shown foreground
    {{0x70, true, false}, "5m", {0x78, true, false}},  // blink swaps into the bright bit
    {{0x07, false, false}, "37;40;0;7;1m", {0x78, true, true}},
};

TEST_F(CommandTest, ColoursAndAttributes) {
  for (const SgrCase& c : SgrCases) {
    ResetAll();
    SetColorState(c.Before);
    Feed(Esc("[") + c.Sequence);
    const std::string what = Hex(c.Before.Attr) + " ESC[" + c.Sequence;
    EXPECT_EQ(Hex(ScreenAttr), Hex(c.After.Attr)) << what;
    EXPECT_EQ(AnsiCommand.AnsiReverse, c.After.Reverse) << what;
    EXPECT_EQ(AnsiCommand.AnsiBold, c.After.Bold) << what;
  }
}

// With the blink mask off, the bright bit of 0x1E stays in bit 7 after the swap; the default
// setting would give 0x61.
TEST_F(CommandTest, ReverseKeepsBlinkWhenAllowed) {
  AnsiCommand.AnsiReverseNoBlink = false;
  SetColorState({0x1E, false, false});
  Feed(Esc("[7m"));
  EXPECT_EQ(Hex(ScreenAttr), "E1");
}

TEST_F(CommandTest, CharactersAreWrittenInTheCurrentColours) {
  Feed(Esc("[0;33;44;1mA") + Esc("[0mB"));
  EXPECT_EQ(Hex(Console.Cells[0][0].Attr), "1E");
  EXPECT_EQ(Hex(Console.Cells[0][1].Attr), "07");
}

// The SGR text the door console builds for an attribute.
std::string SetColorText(unsigned attr) {
  // Opens with 0 so that the rest builds on 0x07 with both flags off. Foreground 7 and background
  // 0 are left out because the reset already gives them. The longest form, such as 0;33;44;1;5 for
  // 0x9E, uses exactly the five parameters the parser accepts.
  std::string text = "\x1b[0";
  if ((attr & 7) != 7) text += ";" + std::to_string(PcToAnsiColor[attr & 7]);
  // The table holds foreground codes; adding 10 gives the matching background code.
  if (((attr >> 4) & 7) != 0) text += ";" + std::to_string(PcToAnsiColor[(attr >> 4) & 7] + 10);
  if (attr & 0x08) text += ";1";
  // Has to come after the background code, which clears the blink bit.
  if (attr & 0x80) text += ";5";
  return text + "m";
}

TEST_F(CommandTest, SetColorTextRoundTripsFromAnyColourState) {
  const ColorState starts[] = {
      {0x07, false, false}, {0x70, true, false},  {0x0F, false, true},
      {0xF8, true, true},   {0x8C, false, false}, {0x00, false, false},
  };
  for (ColorState start : starts) {
    for (unsigned attr = 0; attr < 256; ++attr) {
      SetColorState(start);
      Feed(SetColorText(attr));
      ASSERT_EQ(AnsiParser.AnsiState, AnsiParseState::StateText);
      EXPECT_EQ(Hex(ScreenAttr), Hex(attr))
          << "from " << Hex(start.Attr) << " reverse " << start.Reverse << " bold " << start.Bold;
    }
  }
  EXPECT_EQ(X(), 1);  // none of it printed
}

// ---- parameters ----

struct ConvertCase {
  const char* Text;
  unsigned char Final;
  int16_t Value;
  bool Defaulted;
};

// Covers the per-final defaults and the cut to 16 signed bits: 99999 - 65536 is 34463, which reads
// as -31073. 65536 leaves 0, which "C" raises to 1 and "m" keeps.
const ConvertCase ConvertCases[] = {
    {"", 'm', 1, true},
    {"", 'A', 1, true},
    {"", 'H', 1, true},
    {"", 'J', 2, true},
    {"", 'K', 0, true},
    {"0", 'J', 0, false},
    {"0", 'A', 1, false},
    {"0", 'D', 1, false},
    {"0", 'H', 0, false},
    {"0", 'm', 0, false},
    {"00042", 'm', 42, false},
    {"32767", 'm', 32767, false},
    {"32768", 'm', -32768, false},
    {"65535", 'm', -1, false},
    {"65536", 'C', 1, false},
    {"65536", 'm', 0, false},
    {"99999", 'm', -31073, false},
};

TEST_F(CommandTest, ConvertParams) {
  for (const ConvertCase& c : ConvertCases) {
    AnsiReset();
    AnsiSequence sequence;
    sequence.AnsiParamText[0] = ShortFrom<5>(c.Text);
    sequence.AnsiParamText[3] = ShortFrom<5>("17");
    AnsiConvertParams(c.Final, sequence);
    const std::string what = std::string("\"") + c.Text + "\" " + static_cast<char>(c.Final);
    EXPECT_EQ(AnsiCommand.AnsiParam[0], c.Value) << what;
    EXPECT_EQ(AnsiCommand.AnsiParamDefaulted[0], c.Defaulted) << what;
    EXPECT_EQ(AnsiCommand.AnsiParam[3], 17) << what;  // above AnsiParamCount, read all the same
    EXPECT_FALSE(AnsiCommand.AnsiParamDefaulted[3]) << what;
    for (int i : {1, 2, 4}) {
      EXPECT_EQ(AnsiCommand.AnsiParam[i], 1) << what;
      EXPECT_TRUE(AnsiCommand.AnsiParamDefaulted[i]) << what;
    }
  }
  AnsiReset();
  AnsiCommand.AnsiEraseDefaultZero = true;
  AnsiConvertParams('J', AnsiSequence{});
  EXPECT_EQ(AnsiCommand.AnsiParam[0], 0);
}

// ---- cursor ----

struct MoveCase {
  int Column, Row;
  const char* Sequence;  // after ESC[
  int ToColumn, ToRow;
};

// Targets below 1 are raised and targets past the screen are ignored: "9A" from row 3 aims at -6
// and lands on row 1, while "9B" from row 20 aims at 29 and stays. For "H", one coordinate off the
// screen cancels both, so "26;1H" does not even change the column.
const MoveCase MoveCases[] = {
    {10, 10, "H", 1, 1},      {10, 10, ";H", 1, 1},    {10, 10, "5H", 1, 5},
    {10, 10, "0;0H", 1, 1},   {3, 4, "10;90H", 3, 4},  {3, 4, "7;20f", 20, 7},
    {3, 4, "25;80H", 80, 25}, {3, 4, "26;1H", 3, 4},   {3, 4, ";81H", 3, 4},
    {3, 4, "10;300H", 3, 4},   // a byte-sized column would wrap to 44
    {3, 4, "65541;5H", 5, 5},  // row 65541: its low 16 bits are 5
    {3, 4, "5;65536H", 1, 5},  // low 16 bits: column 0, raised to 1
    {5, 5, "A", 5, 4},        {5, 5, "0A", 5, 4},      {5, 3, "9A", 5, 1},
    {4, 5, "9D", 1, 5},       {4, 5, "0D", 3, 5},      {5, 20, "9B", 5, 20},
    {5, 20, "5B", 5, 25},     {5, 20, "0B", 5, 21},    {20, 5, "90C", 20, 5},
    {20, 5, "60C", 80, 5},    {78, 1, "3C", 78, 1},    {20, 5, "C", 21, 5},
    {5, 20, "32767B", 5, 20},  // huge: stays beyond the edge, no 16-bit wrap to row 1
    {20, 5, "32767C", 20, 5}, {20, 5, "32767D", 1, 5}, {5, 20, "32767A", 5, 1},
    {5, 5, "32768A", 5, 5},   // parameter -32768: up by it points down, off the screen
    {5, 20, "40000B", 5, 1},  // parameter -25536: down by it points up, raised to row 1
    {5, 20, "2;3A", 5, 18},   // extra parameters are ignored
};

TEST_F(CommandTest, CursorMovesAndClamping) {
  for (const MoveCase& c : MoveCases) {
    ResetAll();
    Goto(c.Column, c.Row);
    Feed(Esc("[") + c.Sequence);
    EXPECT_EQ(X(), c.ToColumn) << "(" << c.Column << "," << c.Row << ") ESC[" << c.Sequence;
    EXPECT_EQ(Y(), c.ToRow) << "(" << c.Column << "," << c.Row << ") ESC[" << c.Sequence;
  }
}

TEST_F(CommandTest, GotoClampedRaisesOnlyBelowOne) {
  Goto(7, 7);
  AnsiGotoClamped(-5, INT16_MIN);
  EXPECT_EQ(X(), 1);
  EXPECT_EQ(Y(), 1);
  // The column is out of range, so the valid row 3 is not applied either.
  AnsiGotoClamped(INT16_MAX, 3);
  EXPECT_EQ(X(), 1);
  EXPECT_EQ(Y(), 1);
}

TEST_F(CommandTest, SaveAndRestore) {
  Goto(30, 12);
  Feed(Esc("[u"));  // nothing saved yet: the start value (1,1)
  EXPECT_EQ(X(), 1);
  EXPECT_EQ(Y(), 1);
  Goto(7, 9);
  // Both the move and the printed text shift the cursor after the save; neither may alter the
  // saved position.
  Feed(Esc("[s") + Esc("[20;60H") + "abc" + Esc("[u"));
  EXPECT_EQ(X(), 7);
  EXPECT_EQ(Y(), 9);
  EXPECT_EQ(AnsiCommand.AnsiSavedColumn, 7);
  EXPECT_EQ(AnsiCommand.AnsiSavedRow, 9);
}

// ---- erasing ----

using ErasedFn = bool (*)(int x, int y);

struct EraseCase {
  const char* Name;
  int Column, Row;
  const char* Sequence;  // after ESC[
  ErasedFn Erased;
  int ToColumn, ToRow;
};

// The cursor's own cell belongs to the erased part both towards the end and towards the start.
// Only the full clear moves the cursor, to (1,1). The cases at (80,25) would also reveal a scroll
// caused by writing in the last cell.
const EraseCase EraseCases[] = {
    {"0J", 10, 5, "0J", [](int x, int y) { return (y == 5 && x >= 10) || y > 5; }, 10, 5},
    {"1J", 10, 5, "1J", [](int x, int y) { return y < 5 || (y == 5 && x <= 10); }, 10, 5},
    {"2J", 10, 5, "2J", [](int, int) { return true; }, 1, 1},
    {"J default is 2", 10, 5, "J", [](int, int) { return true; }, 1, 1},
    {"3J nothing", 10, 5, "3J", [](int, int) { return false; }, 10, 5},
    {"0J at the end", 80, 25, "0J", [](int x, int y) { return x == 80 && y == 25; }, 80, 25},
    {"0J from the top", 1, 1, "0J", [](int, int) { return true; }, 1, 1},
    {"1J at the end", 80, 25, "1J", [](int, int) { return true; }, 80, 25},
    {"1J on row 1", 5, 1, "1J", [](int x, int y) { return y == 1 && x <= 5; }, 5, 1},
    {"0J on the last row", 40, 25, "0J", [](int x, int y) { return y == 25 && x >= 40; }, 40, 25},
    {"K", 10, 5, "K", [](int x, int y) { return y == 5 && x >= 10; }, 10, 5},
    {"0K", 10, 5, "0K", [](int x, int y) { return y == 5 && x >= 10; }, 10, 5},
    {"1K", 10, 5, "1K", [](int x, int y) { return y == 5 && x <= 10; }, 10, 5},
    {"1K at column 80", 80, 3, "1K", [](int, int y) { return y == 3; }, 80, 3},
    {"1K on the last row", 79, 25, "1K", [](int x, int y) { return y == 25 && x <= 79; }, 79, 25},
    {"2K", 10, 5, "2K", [](int, int y) { return y == 5; }, 10, 5},
    {"3K nothing", 10, 5, "3K", [](int, int) { return false; }, 10, 5},
};

void ExpectErased(const char* name, ErasedFn erased, uint8_t attr) {
  int wrong = 0;
  for (int y = 1; y <= ConsoleRowCount; ++y) {
    for (int x = 1; x <= ConsoleMaxColumns; ++x) {
      const ConsoleCell cell = Console.Cells[y - 1][x - 1];
      const ConsoleCell want = erased(x, y) ? ConsoleCell{' ', attr} : ConsoleCell{'#', 0x07};
      if ((cell.Glyph != want.Glyph || cell.Attr != want.Attr) && ++wrong <= 3) {
        ADD_FAILURE() << name << ": cell (" << x << "," << y << ") is '" << cell.Glyph << "' "
                      << Hex(cell.Attr) << ", want '" << want.Glyph << "' " << Hex(want.Attr);
      }
    }
  }
}

TEST_F(CommandTest, EraseCells) {
  for (const EraseCase& c : EraseCases) {
    ResetAll();
    Fill('#');
    Goto(c.Column, c.Row);
    ScreenAttr = 0x1E;
    Feed(Esc("[") + c.Sequence);
    ExpectErased(c.Name, c.Erased, 0x1E);
    EXPECT_EQ(X(), c.ToColumn) << c.Name;
    EXPECT_EQ(Y(), c.ToRow) << c.Name;
    EXPECT_EQ(ScreenAttr, 0x1E) << c.Name;
  }
}

TEST_F(CommandTest, EraseDefaultZeroMakesJEraseToTheEnd) {
  AnsiCommand.AnsiEraseDefaultZero = true;
  Fill('#');
  Goto(10, 5);
  Feed(Esc("[J"));
  ExpectErased(
      "J, default 0", [](int x, int y) { return (y == 5 && x >= 10) || y > 5; }, 0x07);
  EXPECT_EQ(X(), 10);
  // K's default is 0 either way.
  Fill('#');
  // Relies on the cursor still being at (10,5), where the "J" erase put it back.
  Feed(Esc("[K"));
  ExpectErased(
      "K, default 0", [](int x, int y) { return y == 5 && x >= 10; }, 0x07);
}

// The emulator takes AnsiScreenWidth for the screen's width: an erase that reaches it clears
// to the console's end of line, one that stops short writes spaces.
TEST_F(CommandTest, EraseWidthIsTheEmulatorsNotTheConsoles) {
  // Only the emulator's width changes; the console itself keeps 80 columns.
  AnsiCommand.AnsiScreenWidth = 40;
  Fill('#');
  Goto(40, 3);
  // The erase ends at column 40, equal to the emulator's width, so the console clears its whole
  // row, all 80 columns.
  Feed(Esc("[1K"));
  ExpectErased(
      "1K reaching width 40", [](int, int y) { return y == 3; }, 0x07);
  Fill('#');
  Goto(39, 3);
  // Ending at 39 misses the width by one, so 39 spaces are written and the rest of the row stays.
  Feed(Esc("[1K"));
  ExpectErased(
      "1K short of width 40", [](int x, int y) { return y == 3 && x <= 39; }, 0x07);
  EXPECT_EQ(X(), 39);
}

// ---- text modes ----

TEST_F(CommandTest, ModeCommandsDoNothingWhileLocked) {
  Fill('#');
  Goto(5, 6);
  ScreenAttr = 0x1E;
  for (const char* seq : {"=1h", "?0l", "3h", "=2l"}) Feed(Esc("[") + seq);
  ExpectErased(
      "locked", [](int, int) { return false; }, 0x07);
  EXPECT_EQ(Console.Mode, 3);
  EXPECT_EQ(AnsiCommand.AnsiScreenWidth, 80);
  EXPECT_EQ(X(), 5);
  EXPECT_EQ(ScreenAttr, 0x1E);
}

TEST_F(CommandTest, ModeSelectWhenUnlocked) {
  AnsiCommand.AnsiModeLock = false;
  struct Case {
    const char* Sequence;
    uint8_t Mode, Columns, Width;
  };
  const Case cases[] = {{"=1h", 1, 40, 40}, {"=2l", 2, 80, 80}, {"0l", 0, 40, 40},
                        {"?3h", 3, 80, 80}, {"=7h", 3, 80, 80}, {"h", 1, 40, 40}};
  for (const Case& c : cases) {
    Fill('#');
    Goto(5, 6);
    ScreenAttr = 0x1E;
    AnsiCommand.AnsiBold = true;
    Feed(Esc("[") + c.Sequence);
    EXPECT_EQ(Console.Mode, c.Mode) << c.Sequence;
    EXPECT_EQ(Console.Columns, c.Columns) << c.Sequence;
    EXPECT_EQ(AnsiCommand.AnsiScreenWidth, c.Width) << c.Sequence;
    EXPECT_TRUE(AnsiCommand.AnsiBold) << c.Sequence;  // colour state survives a mode change
    if (std::string(c.Sequence) != "=7h") {
      EXPECT_EQ(X(), 1) << c.Sequence;
      EXPECT_EQ(Y(), 1) << c.Sequence;
      EXPECT_EQ(ScreenAttr, Console.StartupAttr) << c.Sequence;
      EXPECT_EQ(Console.Cells[5][4].Glyph, ' ') << c.Sequence;
    } else {
      EXPECT_EQ(X(), 5) << c.Sequence;
      EXPECT_EQ(ScreenAttr, 0x1E) << c.Sequence;
    }
  }
}

TEST_F(CommandTest, FortyColumnModeErasesAndRestores) {
  AnsiCommand.AnsiModeLock = false;
  Feed(Esc("[=1h"));
  Fill('#');
  // Saves (30,5), erases from there to the end of the row, then returns to it from the top left
  // corner.
  Feed(Esc("[5;30H") + Esc("[s") + Esc("[0K") + Esc("[1;1H") + Esc("[u"));
  EXPECT_EQ(X(), 30);
  EXPECT_EQ(Y(), 5);
  // Fifteen cells are read: columns 28 and 29 untouched, 30 to 40 erased, 41 and 42 beyond the 40
  // columns.
  EXPECT_EQ(RowText(5, 28, 42), "##" + std::string(11, ' ') + "##");  // 41+ are off this screen
  // A position saved on 80 columns that a 40-column screen lacks is left alone.
  Feed(Esc("[=3h") + Esc("[10;70H") + Esc("[s") + Esc("[=1h") + Esc("[4;4H") + Esc("[u"));
  EXPECT_EQ(X(), 4);
  EXPECT_EQ(Y(), 4);
  // From column 4 the first move aims at 44 and the second at 41; both are past column 40 and
  // ignored.
  Feed(Esc("[40C") + Esc("[4;41H"));
  EXPECT_EQ(X(), 4);
}

// ---- report and unhandled finals ----

TEST_F(CommandTest, CursorPositionReportGoesToTheOutputHook) {
  struct Case {
    int Column, Row;
    const char* Sequence;
    std::string Sent;
  };
  const Case cases[] = {{12, 5, "6n", "\x1b[5;12R"},
                        {80, 25, "6n", "\x1b[25;80R"},
                        {1, 1, "?6n", "\x1b[1;1R"},
                        {12, 5, "5n", ""},
                        {12, 5, "n", ""},
                        {12, 5, "0n", ""}};
  for (const Case& c : cases) {
    Replies.clear();
    Goto(c.Column, c.Row);
    Feed(Esc("[") + c.Sequence);
    EXPECT_EQ(Sent(), c.Sent) << c.Sequence;
    EXPECT_EQ(X(), c.Column) << c.Sequence;
  }
  // Without an output hook the report goes nowhere.
  Replies.clear();
  AnsiParser.AnsiHooks.AnsiOutputHook = nullptr;
  Feed(Esc("[6n"));
  EXPECT_EQ(Sent(), "");
  EXPECT_EQ(RowText(5, 12, 13), "  ");  // nothing printed either way
}

TEST_F(CommandTest, UnhandledFinalIsPrintedInScreenAttr) {
  ScreenAttr = 0x4E;
  Feed(Esc("[5z") + Esc("[1;2r") + Esc("[0;33Hx"));
  EXPECT_EQ(RowText(1, 1, 9), "[5z[1;2r ");
  for (int x = 1; x <= 8; ++x) EXPECT_EQ(Hex(Console.Cells[0][x - 1].Attr), "4E") << x;
  EXPECT_EQ(Console.Cells[0][32].Glyph, 'x');
}

// Hooks are plain function pointers and cannot capture, so the count lives outside the test and is
// zeroed there.
int HandedBells = 0;
void CountHandedBell() {
  ++HandedBells;
}

// A command works from the sequence it is handed, whatever the parser holds at the time.
TEST_F(CommandTest, ExecuteUsesOnlyTheSequenceHandedIn) {
  Feed(Esc("[31;44;1"));  // the parser holds another, open sequence
  AnsiParser.AnsiHooks.AnsiBellHook = nullptr;
  HandedBells = 0;
  AnsiSequence sgr;
  sgr.AnsiParamText[0] = ShortFrom<5>("0");
  sgr.AnsiParamText[1] = ShortFrom<5>("34");
  sgr.AnsiParamCount = 2;
  AnsiExecute('m', sgr, AnsiHostHooks{});
  EXPECT_EQ(Hex(ScreenAttr), "01");
  EXPECT_FALSE(AnsiCommand.AnsiBold);

  AnsiSequence unhandled;
  const unsigned char raw[] = {'[', '7', 7, 'z'};
  for (unsigned char ch : raw) unhandled.AnsiRawBuffer[unhandled.AnsiRawCount++] = ch;
  unhandled.AnsiParamText[0] = ShortFrom<5>("7");
  AnsiHostHooks hooks;
  hooks.AnsiBellHook = CountHandedBell;
  AnsiExecute('z', unhandled, hooks);
  EXPECT_EQ(RowText(1, 1, 4), "[7z ");
  EXPECT_EQ(HandedBells, 1);
  EXPECT_EQ(Console.BellCount, 0u);
}

}  // namespace
}  // namespace rztest
