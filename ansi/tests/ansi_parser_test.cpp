// The escape-sequence parser: its transition table, the raw buffer, abandoning and the hooks.
#include "ansi/ansi_parser.h"

#include <gtest/gtest.h>

#include <string>

#include "ansi/tests/ansi_test_support.h"

namespace rztest {
namespace {

using ParserTest = AnsiTest;

// Next state for every state the parser can be in and every character class.
struct TransitionRow {
  const char* Name;
  std::string Prefix;  // brings the parser into the state
  // The state the prefix must reach. The test asserts it before the character under test goes in,
  // so a wrong prefix is not mistaken for a wrong transition.
  AnsiParseState State;
  // One expected next state per character class, in the column order of TransitionTable. The rows
  // are filled by position, so reordering these members changes the meaning of every row.
  AnsiParseState OnEscape, OnFormFeed, OnBell, OnBracket, OnDigit, OnEquals, OnQuestion,
      OnSemicolon, OnOther;
};

using enum AnsiParseState;
// One-letter names keep each row of the table on a single line.
constexpr AnsiParseState T = StateText, E = StateEscape, B = StateBracket, S = StateSeparator,
                         D = StateDigits;

// A semicolon right after another separator falls back to text, as an empty later parameter is not
// accepted. Digits appear twice because their semicolon depends on the count: after "[1" it opens
// the next parameter, after "[1;2;3;4;5" all five are used and the sequence is abandoned.
const TransitionRow TransitionTable[] = {
    // name                       prefix                  state ESC FF BEL [  0-9 =  ?  ;  other
    {"text", "", T, E, T, T, T, T, T, T, T, T},
    {"escape", "\x1b", E, T, T, T, B, T, T, T, T, T},
    {"bracket", "\x1b[", B, T, T, T, T, D, B, B, S, T},
    {"separator", "\x1b[1;", S, T, T, T, T, D, S, S, T, T},
    {"digits", "\x1b[1", D, T, T, T, T, D, D, D, S, T},
    {"digits of fifth param", "\x1b[1;2;3;4;5", D, T, T, T, T, D, D, D, T, T},
    {"separator after =", "\x1b[=1;?", S, T, T, T, T, D, S, S, T, T},
};

// Picks the row's column for a character. Whatever is not named here, including letters that end a
// known sequence and bytes from 128 up, counts as OnOther.
AnsiParseState Expected(const TransitionRow& row, int ch) {
  if (ch == 27) return row.OnEscape;
  if (ch == 12) return row.OnFormFeed;
  if (ch == 7) return row.OnBell;
  if (ch == '[') return row.OnBracket;
  if (ch >= '0' && ch <= '9') return row.OnDigit;
  if (ch == '=') return row.OnEquals;
  if (ch == '?') return row.OnQuestion;
  if (ch == ';') return row.OnSemicolon;
  return row.OnOther;
}

TEST_F(ParserTest, TransitionTableForEveryStateAndCharacter) {
  for (const TransitionRow& row : TransitionTable) {
    for (int ch = 0; ch < 256; ++ch) {
      // Each character needs a fresh start, because the one before it has already moved the parser
      // out of the row's state.
      ResetAll();
      Feed(row.Prefix);
      ASSERT_EQ(AnsiParser.AnsiState, row.State) << row.Name;
      AnsiFeed(static_cast<unsigned char>(ch));
      EXPECT_EQ(AnsiParser.AnsiState, Expected(row, ch)) << row.Name << " + char " << ch;
    }
  }
}

// A sequence cut short: the state by its number in the data model (0 text ... 4 digits), what
// the raw buffer and the parameter texts hold, and that nothing of it reached the screen.
struct PartialCase {
  std::string Input;
  // A plain number rather than the enum name, so renumbering the states fails here although the
  // transition table would still pass.
  int StateNumber;
  std::string Raw;
  // Starts at 1 before any digit has arrived and grows with each accepted semicolon.
  int ParamCount;
  // Entries left out are empty strings, so comparing all five also proves that the unused texts
  // are empty.
  std::string Params[AnsiMaxParams];
};

// The two limits are independent. "[1;2;3;4;567" has 12 characters: the raw buffer stops after
// ten, at "[1;2;3;4;5", while the fifth parameter still gets 567. "[1234567" fits the raw buffer
// whole, but its parameter stops at 12345.
const PartialCase PartialCases[] = {
    {"", 0, "", 1, {}},
    {Esc(""), 1, "", 1, {}},
    {Esc("["), 2, "[", 1, {}},
    {Esc("[?"), 2, "[?", 1, {}},
    {Esc("[1"), 4, "[1", 1, {"1"}},
    {Esc("[12;"), 3, "[12;", 2, {"12"}},
    {Esc("[12;="), 3, "[12;=", 2, {"12"}},
    {Esc("[1;2;3;4;567"), 4, "[1;2;3;4;5", 5, {"1", "2", "3", "4", "567"}},
    {Esc("[1234567"), 4, "[1234567", 1, {"12345"}},
    {"ab" + Esc("[;9"), 4, "[;9", 2, {"", "9"}},
};

// Reads the buffer in place. Draining it with AnsiTakeRaw would change the count that is being
// checked.
std::string RawText() {
  return std::string(reinterpret_cast<const char*>(AnsiParser.AnsiCollected.AnsiRawBuffer),
                     AnsiParser.AnsiCollected.AnsiRawCount);
}

TEST_F(ParserTest, PartialSequenceLeavesTheNumberedStateAndWhatWasCollected) {
  for (const PartialCase& c : PartialCases) {
    ResetAll();
    Feed(c.Input);
    // Spells ESC out so that the failure message is readable; text before it is dropped.
    const std::string name =
        c.Input.empty() ? "(nothing)" : "ESC" + c.Input.substr(c.Input.find('\x1b') + 1);
    EXPECT_EQ(static_cast<int>(static_cast<uint8_t>(AnsiParser.AnsiState)), c.StateNumber) << name;
    EXPECT_EQ(RawText(), c.Raw) << name;
    EXPECT_EQ(AnsiParser.AnsiCollected.AnsiParamCount, c.ParamCount) << name;
    for (int i = 0; i < AnsiMaxParams; ++i) {
      const ShortString<5>& text = AnsiParser.AnsiCollected.AnsiParamText[i];
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(text.Chars), text.Length), c.Params[i])
          << name << " parameter " << i + 1;
    }
    // Characters ahead of the ESC are ordinary text and are already on the screen. For "ab" and an
    // open sequence this is 2: the cursor stands in column 3 and columns 3 to 80 must be blank.
    const size_t before =
        c.Input.find('\x1b') == std::string::npos ? c.Input.size() : c.Input.find('\x1b');
    EXPECT_EQ(X(), static_cast<int>(before) + 1) << name;
    EXPECT_EQ(RowText(1, static_cast<int>(before) + 1, 80), std::string(80 - before, ' ')) << name;
  }
}

TEST_F(ParserTest, RawBufferKeepsTheFirstTenOldestFirst) {
  unsigned char ch = 0;
  EXPECT_FALSE(AnsiTakeRaw(ch));
  // Saves a to n; the last four, k to n, find the buffer full and are dropped.
  for (int i = 0; i < 14; ++i) AnsiSaveRaw(static_cast<unsigned char>('a' + i));
  EXPECT_EQ(AnsiParser.AnsiCollected.AnsiRawCount, 10);
  std::string taken;
  while (AnsiTakeRaw(ch)) taken.push_back(static_cast<char>(ch));
  EXPECT_EQ(taken, "abcdefghij");
  EXPECT_EQ(AnsiParser.AnsiCollected.AnsiRawCount, 0);
  EXPECT_FALSE(AnsiTakeRaw(ch));
  // A drained buffer must accept and return characters again.
  AnsiSaveRaw('x');
  ASSERT_TRUE(AnsiTakeRaw(ch));
  EXPECT_EQ(ch, 'x');
}

TEST_F(ParserTest, ParameterTextKeepsFiveDigits) {
  for (char c : std::string("1234567")) AnsiAddDigit(static_cast<unsigned char>(c));
  // AnsiAddDigit writes to the text that the count selects, so raising the count to 2 sends the 9
  // to index 1 and leaves the full first text alone.
  AnsiParser.AnsiCollected.AnsiParamCount = 2;
  AnsiAddDigit('9');
  EXPECT_EQ(
      std::string(reinterpret_cast<const char*>(AnsiParser.AnsiCollected.AnsiParamText[0].Chars),
                  AnsiParser.AnsiCollected.AnsiParamText[0].Length),
      "12345");
  EXPECT_EQ(AnsiParser.AnsiCollected.AnsiParamText[1].Length, 1);
  EXPECT_EQ(AnsiParser.AnsiCollected.AnsiParamText[1].Chars[0], '9');
}

// Never called here; only its address matters, to show that the hooks survive the reset.
void NoHook() {}

TEST_F(ParserTest, ResetTouchesOnlyTheParserAndTheDefaultedFlags) {
  // Stops in the middle of the second parameter, so state, raw buffer, count and two texts all
  // have something to clear.
  Feed(Esc("[12;3"));
  AnsiParser.AnsiHooks.AnsiBellHook = NoHook;
  AnsiParser.AnsiHooks.AnsiFormFeedHook = NoHook;
  AnsiCommand.AnsiParam[0] = 42;
  // The first and last flags, so that a reset covering only part of the array would show.
  AnsiCommand.AnsiParamDefaulted[0] = AnsiCommand.AnsiParamDefaulted[4] = true;
  AnsiCommand.AnsiBold = AnsiCommand.AnsiReverse = true;
  AnsiCommand.AnsiSavedColumn = 9;
  ScreenAttr = 0x1E;

  AnsiReset();

  EXPECT_EQ(AnsiParser.AnsiState, StateText);
  EXPECT_EQ(AnsiParser.AnsiCollected.AnsiRawCount, 0);
  EXPECT_EQ(AnsiParser.AnsiCollected.AnsiParamCount, 1);
  for (int i = 0; i < AnsiMaxParams; ++i) {
    EXPECT_EQ(AnsiParser.AnsiCollected.AnsiParamText[i].Length, 0) << i;
    EXPECT_FALSE(AnsiCommand.AnsiParamDefaulted[i]) << i;
  }
  EXPECT_EQ(AnsiParser.AnsiHooks.AnsiBellHook, &NoHook);
  EXPECT_EQ(AnsiParser.AnsiHooks.AnsiFormFeedHook, &NoHook);
  EXPECT_EQ(AnsiCommand.AnsiParam[0], 42);
  EXPECT_TRUE(AnsiCommand.AnsiBold && AnsiCommand.AnsiReverse);
  EXPECT_EQ(AnsiCommand.AnsiSavedColumn, 9);
  EXPECT_EQ(ScreenAttr, 0x1E);
}

// What reaches the screen: input, the start of row 1, the cursor column after it.
struct PrintCase {
  const char* Name;
  std::string Input;
  std::string Printed;
};

// The raw buffer's limit affects only what is printed back: "[0;33;44;1;5m" is longer than ten
// characters and is still carried out. With a sixth parameter, the fifth semicolon abandons the
// sequence: the ten kept characters are printed, that semicolon is lost, and "6m" follows as text.
const PrintCase PrintCases[] = {
    {"plain text", "AB", "AB"},
    {"ESC then a letter prints the letter", Esc("x"), "x"},
    {"second ESC is printed, the rest is text", Esc("\x1b[1m"), "\x1b[1m"},
    {"empty parameter abandons at the second ;", Esc("[1;;2H"), "[1;;2H"},
    {"sixth parameter: ten kept characters, then text", Esc("[1;2;3;4;5;6m"), "[1;2;3;4;56m"},
    {"unhandled final prints the first ten", Esc("[12345;12345X"), "[12345;123"},
    {"unhandled final with its parameters", Esc("[5z"), "[5z"},
    {"overlong unhandled final", Esc("[=?=?=?=?=?5z"), "[=?=?=?=?="},
    {"five parameters accepted", Esc("[0;33;44;1;5mQ"), "Q"},
    {"open sequence prints nothing", Esc("[12;"), ""},
    {"ESC ESC ESC x", Esc("\x1b\x1bx"), "\x1bx"},
    {"ESC then digits", Esc("12"), "12"},
    {"text, sequence, text", "a" + Esc("[1mb") + "c", "abc"},
};

TEST_F(ParserTest, PrintedOutput) {
  for (const PrintCase& c : PrintCases) {
    ResetAll();
    Feed(c.Input);
    // Reads one column beyond the expected text; the blank there shows that nothing more was
    // printed.
    EXPECT_EQ(RowText(1, 1, static_cast<int>(c.Printed.size()) + 1), c.Printed + " ") << c.Name;
    EXPECT_EQ(X(), static_cast<int>(c.Printed.size()) + 1) << c.Name;
    EXPECT_EQ(Y(), 1) << c.Name;
  }
}

TEST_F(ParserTest, LongParametersKeepTheirFirstFiveDigits) {
  Feed(Esc("[1234567A"));
  EXPECT_EQ(AnsiCommand.AnsiParam[0], 12345);
  Feed(Esc("[7;98765432X"));
  EXPECT_EQ(AnsiCommand.AnsiParam[0], 7);
  // 98765 does not fit 16 bits: 98765 - 65536 = 33229, which as a signed value is -32307.
  EXPECT_EQ(AnsiCommand.AnsiParam[1], static_cast<int16_t>(98765 & 0xFFFF));
  // The unhandled X prints the raw buffer, which holds seven digits of the second parameter
  // although its text kept five.
  EXPECT_EQ(RowText(1, 1, 11), "[7;9876543 ");
}

TEST_F(ParserTest, EqualsAndQuestionMarkAreSkipped) {
  for (const std::string& input : {Esc("[?7h"), Esc("[=7h"), Esc("[7?h"), Esc("[=?7=h")}) {
    ResetAll();
    Feed(input);
    EXPECT_EQ(AnsiCommand.AnsiParam[0], 7) << input.substr(1);
    EXPECT_EQ(AnsiParser.AnsiState, StateText);
    EXPECT_EQ(X(), 1) << input.substr(1);
  }
  // They also stand between parameters: ESC[3;=4H goes to row 3, column 4.
  Feed(Esc("[3;=4H"));
  EXPECT_EQ(X(), 4);
  EXPECT_EQ(Y(), 3);
}

// The hooks are plain functions, so their counts live at namespace scope and must be zeroed before
// each case.
int FormFeeds = 0;
int Bells = 0;
void CountFormFeed() {
  ++FormFeeds;
}
void CountBell() {
  ++Bells;
}

struct HookCase {
  const char* Name;
  std::string Input;
  std::string Printed;
  int FormFeeds, Bells;   // hook calls when assigned
  uint32_t ConsoleBells;  // bells the console sounded
};

// The literals are split after the control byte because a following b would be read as another hex
// digit of the escape.
const HookCase HookCases[] = {
    {"form feed in text",
     "a\x0c"
     "b",
     "ab", 1, 0, 0},
    {"bell in text",
     "a\x07"
     "b",
     "ab", 0, 1, 0},
    {"form feed after ESC is drawn", Esc("\x0c"), "\x0c", 0, 0, 0},
    {"bell after ESC goes to the console", Esc("\x07"), "", 0, 0, 1},
    {"bell as final: [ printed, bell hook", Esc("[\x07"), "[", 0, 1, 0},
    {"form feed as final", Esc("[2\x0c"), "[2", 1, 0, 0},
};

TEST_F(ParserTest, HooksAssigned) {
  for (const HookCase& c : HookCases) {
    ResetAll();
    FormFeeds = Bells = 0;
    AnsiParser.AnsiHooks.AnsiFormFeedHook = CountFormFeed;
    AnsiParser.AnsiHooks.AnsiBellHook = CountBell;
    Feed(c.Input);
    EXPECT_EQ(RowText(1, 1, static_cast<int>(c.Printed.size())), c.Printed) << c.Name;
    // A character that goes to a hook, or a bell sounded by the console, takes up no column.
    EXPECT_EQ(X(), static_cast<int>(c.Printed.size()) + 1) << c.Name;
    EXPECT_EQ(FormFeeds, c.FormFeeds) << c.Name;
    EXPECT_EQ(Bells, c.Bells) << c.Name;
    EXPECT_EQ(Console.BellCount, c.ConsoleBells) << c.Name;
  }
}

// Same inputs and same screen as with hooks. The console's own bell count must match too, since a
// bell right after ESC does not go through the hook.
TEST_F(ParserTest, HooksUnassignedDoNothing) {
  for (const HookCase& c : HookCases) {
    ResetAll();
    Feed(c.Input);
    EXPECT_EQ(RowText(1, 1, static_cast<int>(c.Printed.size()) + 1), c.Printed + " ") << c.Name;
    EXPECT_EQ(X(), static_cast<int>(c.Printed.size()) + 1) << c.Name;
    EXPECT_EQ(Console.BellCount, c.ConsoleBells) << c.Name;
  }
}

TEST_F(ParserTest, ControlCharactersInTextGoToTheConsole) {
  // Backspace only moves the cursor, so X overwrites the c. CR and LF lead to the start of row 2,
  // where Y is written; byte 9 is drawn as a glyph in column 2 instead of moving to a tab stop,
  // which leaves the cursor in column 3.
  Feed("abc\x08X\r\nY\x09");
  EXPECT_EQ(RowText(1, 1, 3), "abX");
  EXPECT_EQ(RowText(2, 1, 2), "Y\x09");
  EXPECT_EQ(X(), 3);
  EXPECT_EQ(Y(), 2);
}

}  // namespace
}  // namespace rztest
