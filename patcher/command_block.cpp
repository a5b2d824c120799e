// The inserted BASIC lines. The code lines carry their trailing blanks (to 60 or 70 columns)
// as part of the text, so every insertion writes the same bytes.
#include "patcher/command_block.h"

namespace {

// Counts the bytes before the terminating zero, and is constexpr so that the check below the table
// can run it during the build. An escape such as \xB1 counts as one byte, so "REM" gives 3 and a
// line's length is its number of code page 437 characters, not of characters typed in the source.
constexpr size_t LiteralLength(const char* text) {
  size_t n = 0;
  while (text[n] != '\0') ++n;
  return n;
}

}  // namespace

// clang-format off
constexpr CommandBlockLine CommandBlockLines[CommandBlockLineCount] = {
    {"REM  \xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB3 Quendarivolth Crew Automated Source Edit \xB3\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1", 75},
    {"REM", 3},
    {"  CASE \"RZ\"                                                 ", 60},
    {"    IF useransi <> 2 AND lcl = 0 THEN statusline            ", 60},
    {"    GOSUB get2                                                        ", 70},
    {"    v$ = prclr$ + v$ + inclr$                                         ", 70},
    {"    serwrt v$                                                         ", 70},
    {"    rpr$ = v$                                                         ", 70},
    {"    loopkey a                                                         ", 70},
    {"    IF a = 27 THEN                                                    ", 70},
    {"       loopkey a                                                      ", 70},
    {"       if a <> 91 then                                                ", 70},
    {"          a = 27                                                      ", 70},
    {"          goto skipcur                                                ", 70},
    {"       Endif                                                          ", 70},
    {"       loopkey a                                                      ", 70},
    {"       SELECT CASE CHR$(a)                                            ", 70},
    {"            CASE \"A\"                                                  ", 70},
    {"              a = 254                                                 ", 70},
    {"            CASE \"B\"                                                  ", 70},
    {"              a = 253                                                 ", 70},
    {"            CASE \"C\"                                                  ", 70},
    {"              a = 251                                                 ", 70},
    {"            CASE \"D\"                                                  ", 70},
    {"              a = 252                                                 ", 70},
    {"      END SELECT                                                      ", 70},
    {"    ENDIF                                                             ", 70},
    {"skipcur:                                                              ", 70},
    {"    IF cdchk = 0 THEN EXIT SUB                                        ", 70},
    {"    k$ = CHR$(a)                                                      ", 70},
    {"    vv$(sp) = k$                                                      ", 70},
    {"    rpr$ = \"\"                                                         ", 70},
    {"    EXIT SUB                                                          ", 70},
    {"REM", 3},
    {"REM \xFE Desc: \xFAQV\xFA Automated Edit (\x18) NEW LINES (\x18)", 49},
    {"REM \xFE Desc: This New Script Command Allows Cursor Movements! ANSI Controlled", 76},
    {"REM \xFE Desc: and will NOT Display the character typed! Now do all them ", 70},
    {"REM \xFE Desc: Matrix Menus with Ease! .. Remeber tha name! \xFAQuendarivolth\xFA ", 73},
    {"REM", 3},
    {"REM \xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1\xB1", 75},
};
// clang-format on

static_assert(
    [] {
      // The loop visits all CommandBlockLineCount entries. An entry left out of the table would
      // have a null Text, and reading through it is not a constant expression, so a table that is
      // too short also stops the build.
      for (const CommandBlockLine& line : CommandBlockLines) {
        // A trailing blank lost in editing is caught here: a 70-column line cut to 69 bytes no
        // longer matches its field. Length is a uint8_t, so no line may pass 255 bytes.
        if (LiteralLength(line.Text) != line.Length) return false;
      }
      return true;
    }(),
    "every line's length field counts its bytes");

// Writes the lines in table order, which is the order of the BASIC statements. LookForBlock
// compares sources with this same table, so after a change to any line's text, a source patched
// with the old text no longer counts as holding the block.
void WriteCommandBlock(TextFile& file) {
  for (const CommandBlockLine& line : CommandBlockLines) {
    // The length is passed along with the text, so the blanks at the end of a line are written as
    // well. The cast changes only how the bytes are viewed: 0xB1 may be negative as a plain char
    // but is 177 as an unsigned one.
    TextWriteLine(file, reinterpret_cast<const unsigned char*>(line.Text), line.Length);
  }
}
