#pragma once
// rzpatch's screen as a terminal shows it, for the tests that read a tmux pane back (rzpatch
// on Linux, rzpatch.exe under wine): the rows of a finished run in their colours, how a pane's
// row is compared with them, and sources with a chosen number of insertions.
#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "platform/pc_colors.h"
#include "tests/support/tmux_pane.h"

namespace rztest {

using Cell = PaneCell;
using Row = PaneRow;

inline std::string Glyph(unsigned char ch) {
  static const std::map<unsigned char, std::string> Cp437 = {
      {0xFE, "\u25A0"}, {0xFA, "\u00B7"}, {0xC4, "\u2500"}, {0xB3, "\u2502"}};
  const auto found = Cp437.find(ch);
  return found != Cp437.end() ? found->second : std::string(1, static_cast<char>(ch));
}

// The cells a pipe-coded text draws, in terminal colours (PC blue is terminal colour 4).
inline Row Expected(const std::string& pipeText, char colour = 'w') {
  static const std::string Letters = "bgcrmywDBGCRMYW";
  Row cells;
  for (size_t i = 0; i < pipeText.size(); ++i) {
    if (pipeText[i] == '|' && i + 1 < pipeText.size() &&
        Letters.find(pipeText[i + 1]) != std::string::npos) {
      colour = pipeText[++i];
      continue;
    }
    const int pc = static_cast<int>(Letters.find(colour)) + 1;
    Cell cell;
    cell.Glyph = Glyph(static_cast<unsigned char>(pipeText[i]));
    cell.Foreground = PcToAnsiColor[pc & 7] - 30 + (pc >= 8 ? 8 : 0);
    cell.Background = 0;
    cells.push_back(cell);
  }
  return cells;
}

inline Row Join(const std::vector<Row>& parts) {
  Row all;
  for (const Row& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Same characters from column 1; each non-blank one in the same colours.
inline void ExpectRow(const std::vector<Row>& screen, size_t number, const Row& expected) {
  ASSERT_GT(screen.size(), number - 1);
  Row shown = screen[number - 1];
  while (!shown.empty() && shown.back().Glyph == " ") shown.pop_back();
  Row wanted = expected;
  while (!wanted.empty() && wanted.back().Glyph == " ") wanted.pop_back();
  ASSERT_EQ(RowText(shown), RowText(wanted)) << "row " << number;
  for (size_t i = 0; i < wanted.size(); ++i) {
    if (wanted[i].Glyph == " ") continue;
    EXPECT_EQ(shown[i].Foreground, wanted[i].Foreground) << "row " << number << " column " << i + 1;
    EXPECT_EQ(shown[i].Background, wanted[i].Background) << "row " << number << " column " << i + 1;
  }
}

inline const unsigned char SpinnerChars[4] = {0x2F, 0xC4, 0x5C, 0xB3};

// Rows 1-14 of a finished run, in their colours; spinner: the character left in row 9.
inline std::vector<Row> FinishedRows(unsigned char spinner) {
  std::vector<Row> rows(14);
  rows[1] = Expected(
      "|WT|Che |WQ|Cu|cendarivolth |WC|Cr|cew |D- |WA|Ru|rtomated |WS|Ro|rurce "
      "|WE|Rd|ritor! |Wv1.o ");
  rows[3] = Expected(" |w\xFE |WPatching |wVBBS.BAS", 'W');
  rows[5] = Join({Expected("|m\xFA|M\xFA |WS|Cearching   |c\xFE |YVBBS.BAS |D- "),
                  Expected("|WF|Go|gu|Dnd!")});
  rows[6] = Expected(
      "|m\xFA|M\xFA |WC|Creating    |c\xFE |YVBBS.QV  |D- |CM|Bo|bdified |CV|Be|"
      "brsion |Co|Bf |WVBBS.BAS");
  rows[8] = Join({Expected("|m\xFA|M\xFA |WS|Cearching |WI|Cnsert |WP|cosition |w["),
                  Expected(std::string("|W") + static_cast<char>(spinner)), Expected("]", 'w')});
  rows[10] = Expected(
      "|m\xFA|M\xFA |WF|Cinished |WI|Cnserting |w\xFA|WQuendarivolth Crews|w\xFA "
      "|WC|Code!");
  rows[11] = Expected("|m\xFA|M\xFA |WF|cinished! ");
  rows[13] = Expected(
      "|m\xFA|M\xFA |WC|Ro|rp|Dy VBBS.QV to Source Directory as VBBS.BAS and "
      "Comp|ri|Rl|We!");
  return rows;
}

// The spinner character a run leaves: one step per pass of the copy loop, that is per line
// but those that insertions copy themselves.
inline unsigned char SpinnerLeft(const std::string& source, size_t insertions) {
  size_t lines = 0;
  for (size_t at = 0; (at = source.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
  return SpinnerChars[(lines - insertions - 1) % 4];
}

inline void ExpectFinishedScreen(const std::vector<Row>& screen, unsigned char spinner) {
  const std::vector<Row> rows = FinishedRows(spinner);
  for (size_t row = 1; row <= 14; ++row) ExpectRow(screen, row, rows[row - 1]);
}

// The text of a row, trailing blanks removed.
inline std::string Text(const Row& row) {
  std::string text = RowText(row);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

// A source in which the block goes in after each of several trigger lines.
inline std::string TriggerSource(int triggers) {
  std::string source = "SUB Script\r\n  SELECT CASE cmd$\r\n  CASE \"RC\"\r\n";
  for (int i = 0; i < triggers; ++i) source += "    rpr$ = \"\"\r\n    EXIT SUB\r\n";
  return source + "  END SELECT\r\nEND SUB\r\n";
}

}  // namespace rztest
