#pragma once
// The fatal error screen as it should look, built from the box table, not by the code under
// test: for the end-to-end tests in a child process and on a real terminal.
#include <cstddef>
#include <string>

#include "door_fixture.h"
#include "platform/cp437.h"

namespace rztest {

inline const char* const Title =
    "\xFA"
    "QV\xFA Vellomark Fatal Error \xFE Exit Code and Information Given";
inline const char* const Farewell = "Vellomark has had a Fatal Error, Exitiing..";
inline const char* const WhiteSgr = "\x1b[0;1m";

struct ExpectedScreen {
  std::string rows[25];

  ExpectedScreen() {
    for (std::string& row : rows) row = std::string(80, ' ');
  }
  void Put(size_t column, size_t row, const std::string& text) {
    rows[row - 1].replace(column - 1, text.size(), text);
  }
  // The last step of an expanding box: columns 2-79, shadow in column 80, "▀" from 4 to 80.
  void Box(size_t y, size_t h) {
    Put(2, y, "\xDA" + Repeat(0xC4, 76) + "\xBF");
    for (size_t r = y + 1; r <= y + h; ++r) Put(2, r, "\xB3" + Repeat(' ', 76) + "\xB3\xDB");
    Put(2, y + h + 1, "\xC0" + Repeat(0xC4, 76) + "\xD9\xDB");
    Put(4, y + h + 2, Repeat(0xDF, 77));
  }
  // Rows up to the last non-blank one, trailing blanks removed, as UTF-8 lines.
  std::string Text() const {
    int last = 25;
    while (last > 0 && rows[last - 1].find_first_not_of(' ') == std::string::npos) --last;
    std::string text;
    for (int r = 0; r < last; ++r) {
      const std::string row = rows[r].substr(0, rows[r].find_last_not_of(' ') + 1);
      for (char ch : row) {
        char utf8[4];
        text.append(utf8, static_cast<size_t>(Cp437ToUtf8(static_cast<unsigned char>(ch), utf8)));
      }
      text += '\n';
    }
    return text;
  }
};

struct PlacedText {
  size_t column;
  std::string text;
};

inline std::string FatalScreen(const PlacedText (&lines)[3], const PlacedText& exitLine) {
  ExpectedScreen screen;
  screen.Box(2, 1);
  screen.Box(6, 3);
  screen.Box(12, 1);
  screen.Put(11, 3, Title);
  for (size_t k = 0; k < 3; ++k) screen.Put(lines[k].column, 7 + k, lines[k].text);
  screen.Put(exitLine.column, 13, exitLine.text);
  return screen.Text();
}

inline std::string CarrierLossScreen() {
  return FatalScreen({{31, "User Dropped Carrier"}, {30, "Returning to VirtualBBS"}, {41, ""}},
                     {32, "Error/Exit Code \xFE 5"});
}

}  // namespace rztest
