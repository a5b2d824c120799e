/*
 * Pins the inserted block to a copy written out by hand, first as the table in memory and then as
 * the file that WriteCommandBlock makes of it. Expected holds each text without its trailing
 * blanks, plus the full length, and both comparisons rebuild the blanks from the difference.
 * Another test counts and locates the code page 437 bytes without using Expected, so a slip in
 * them made in both tables still shows. The file test switches the process's current directory and
 * must switch it back.
 */
#include "patcher/command_block.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/runtime_error.h"
#include "tests/support/scratch_dir.h"

namespace {

struct ExpectedLine {
  // In these literals a digit or a letter A-F right after a \x escape would be read as part of the
  // escape; such a text has to be split into adjoining literals.
  std::string Text;  // without the trailing fill
  size_t Length;     // bytes before CR LF, fill included
};

const std::string Shade(size_t n) {
  return std::string(n, '\xB1');
}

// Each line of the block written out by hand: text, then the filled length.
const ExpectedLine Expected[CommandBlockLineCount] = {
    {"REM  " + Shade(11) + "\xB3 Quendarivolth Crew Automated Source Edit \xB3" + Shade(15), 75},
    {"REM", 3},
    {"  CASE \"RZ\"", 60},
    {"    IF useransi <> 2 AND lcl = 0 THEN statusline", 60},
    {"    GOSUB get2", 70},
    {"    v$ = prclr$ + v$ + inclr$", 70},
    {"    serwrt v$", 70},
    {"    rpr$ = v$", 70},
    {"    loopkey a", 70},
    {"    IF a = 27 THEN", 70},
    {"       loopkey a", 70},
    {"       if a <> 91 then", 70},
    {"          a = 27", 70},
    {"          goto skipcur", 70},
    {"       Endif", 70},
    {"       loopkey a", 70},
    {"       SELECT CASE CHR$(a)", 70},
    {"            CASE \"A\"", 70},
    {"              a = 254", 70},
    {"            CASE \"B\"", 70},
    {"              a = 253", 70},
    {"            CASE \"C\"", 70},
    {"              a = 251", 70},
    {"            CASE \"D\"", 70},
    {"              a = 252", 70},
    {"      END SELECT", 70},
    {"    ENDIF", 70},
    {"skipcur:", 70},
    {"    IF cdchk = 0 THEN EXIT SUB", 70},
    {"    k$ = CHR$(a)", 70},
    {"    vv$(sp) = k$", 70},
    {"    rpr$ = \"\"", 70},
    {"    EXIT SUB", 70},
    {"REM", 3},
    {"REM \xFE Desc: \xFAQV\xFA Automated Edit (\x18) NEW LINES (\x18)", 49},
    {"REM \xFE Desc: This New Script Command Allows Cursor Movements! ANSI Controlled", 76},
    {"REM \xFE Desc: and will NOT Display the character typed! Now do all them", 70},
    {"REM \xFE Desc: Matrix Menus with Ease! .. Remeber tha name! \xFAQuendarivolth\xFA", 73},
    {"REM", 3},
    {"REM " + Shade(71), 75},
};

std::string LineText(int i) {
  return std::string(CommandBlockLines[i].Text, CommandBlockLines[i].Length);
}

TEST(CommandBlockLines, TextsAreFilledToTheirLengths) {
  for (int i = 0; i < CommandBlockLineCount; ++i) {
    const ExpectedLine& e = Expected[i];
    // Has to stop the test here: with a text longer than its length, the size_t subtraction below
    // would wrap and ask for an enormous fill.
    ASSERT_LE(e.Text.size(), e.Length);
    EXPECT_EQ(CommandBlockLines[i].Length, e.Length) << "line " << i + 1;
    EXPECT_EQ(LineText(i), e.Text + std::string(e.Length - e.Text.size(), ' ')) << "line " << i + 1;
    // A line end inside a text would make two lines of it in the written file.
    EXPECT_EQ(LineText(i).find_first_of("\t\r\n"), std::string::npos) << "line " << i + 1;
  }
}

size_t Count(const std::string& text, char ch) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), ch));
}

TEST(CommandBlockLines, CodePage437BytesSitWhereTheyBelong) {
  const std::string first = LineText(0);
  // 11 before the title and 15 after it.
  EXPECT_EQ(Count(first, '\xB1'), 26u);
  // "REM  " takes 5 bytes and the shading 11, so the first bar is at 16; the title with its blanks
  // takes 42 more, which puts the second at 59.
  EXPECT_EQ(first.find('\xB3'), 16u);
  EXPECT_EQ(first.rfind('\xB3'), 59u);
  EXPECT_EQ(first.substr(0, 5), "REM  ");
  EXPECT_EQ(Count(LineText(39), '\xB1'), 71u);
  for (int i = 34; i <= 37; ++i) EXPECT_EQ(LineText(i)[4], '\xFE') << "line " << i + 1;
  EXPECT_EQ(Count(LineText(34), '\xFA'), 2u);
  EXPECT_EQ(Count(LineText(37), '\xFA'), 2u);
  EXPECT_EQ(Count(LineText(34), '\x18'), 2u);
  EXPECT_NE(LineText(34).find("(\x18)"), std::string::npos);
  // 18h is 24 in decimal: the line must hold the byte itself, not its number spelled in digits.
  EXPECT_EQ(LineText(34).find("24"), std::string::npos);
  // Exactly one trailing blank on 37 and 38, none on the other comment lines.
  for (int i : {36, 37}) {
    EXPECT_EQ(LineText(i).back(), ' ');
    EXPECT_NE(LineText(i)[LineText(i).size() - 2], ' ');
  }
  for (int i : {0, 34, 35, 39}) EXPECT_NE(LineText(i).back(), ' ') << "line " << i + 1;
  EXPECT_EQ(LineText(1), LineText(33));
  EXPECT_EQ(LineText(1), LineText(38));
  EXPECT_EQ(LineText(10), LineText(15));
}

TextFile BlockFile;

TEST(WriteCommandBlock, WritesEachLineWithCrLfIntoARealFile) {
  const rztest::ScratchDir scratch;
  const std::filesystem::path dir = scratch.path();
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  // The object outlives the test, so a repeated run in the same process must not start from the
  // state the last one left.
  BlockFile = TextFile{};
  TextCreate(BlockFile, "BLOCK.TXT");
  WriteCommandBlock(BlockFile);
  // The second call shows that blocks follow each other with nothing between them, as a source
  // with several trigger lines needs.
  WriteCommandBlock(BlockFile);
  TextClose(BlockFile);
  // Looked at after the close, so that a failure in writing out the last buffered bytes counts
  // too. It is not an ASSERT, which would return with the process still in the scratch directory.
  EXPECT_FALSE(RuntimeErrorPending());
  std::filesystem::current_path(before);

  const std::string written = rztest::ReadBytes(dir / "BLOCK.TXT");
  std::string one;
  for (const ExpectedLine& e : Expected) {
    one += e.Text + std::string(e.Length - e.Text.size(), ' ') + "\r\n";
  }
  EXPECT_EQ(written, one + one);
}

}  // namespace
