#pragma once
// The fatal error screen as it should look, built from the box table, not by the code under
// test: for the end-to-end tests in a child process and on a real terminal.
#include <cstddef>
#include <string>

#include "door_fixture.h"
#include "platform/cp437.h"
#include "tests/support/stream_line_end.h"
#include "tests/support/stream_text.h"

namespace rztest {

inline const char* const Title =
    "\xFA"
    "QV\xFA Vellomark Fatal Error \xFE Exit Code and Information Given";
inline const char* const Farewell = "Vellomark has had a Fatal Error, Exitiing..";
inline const char* const WhiteSgr = "\x1b[0;1m";

struct ExpectedScreen {
  std::string Rows[25];

  ExpectedScreen() {
    for (std::string& row : Rows) row = std::string(80, ' ');
  }
  void Put(size_t column, size_t row, const std::string& text) {
    Rows[row - 1].replace(column - 1, text.size(), text);
  }
  // The last step of an expanding box: columns 2-79, shadow in column 80, "▀" from 4 to 80.
  void Box(size_t y, size_t h) {
    Put(2, y, "\xDA" + Repeat(0xC4, 76) + "\xBF");
    for (size_t r = y + 1; r <= y + h; ++r) Put(2, r, "\xB3" + Repeat(' ', 76) + "\xB3\xDB");
    Put(2, y + h + 1, "\xC0" + Repeat(0xC4, 76) + "\xD9\xDB");
    Put(4, y + h + 2, Repeat(0xDF, 77));
  }
  // Rows up to the last non-blank one, trailing blanks removed, as lines that end as the host's
  // standard streams end them, in their text (tests/support/stream_text.h).
  std::string Text() const {
    int last = 25;
    while (last > 0 && Rows[last - 1].find_first_not_of(' ') == std::string::npos) --last;
    std::string text;
    for (int r = 0; r < last; ++r) {
      const std::string row = Rows[r].substr(0, Rows[r].find_last_not_of(' ') + 1);
      for (char ch : row) {
        char utf8[4];
        text.append(utf8, static_cast<size_t>(Cp437ToUtf8(static_cast<unsigned char>(ch), utf8)));
      }
      text += rztest::StreamLineEnd;
    }
    return rztest::StreamText(text);
  }
};

struct PlacedText {
  size_t Column;
  std::string Text;
};

inline std::string FatalScreen(const PlacedText (&lines)[3], const PlacedText& exitLine) {
  ExpectedScreen screen;
  screen.Box(2, 1);
  screen.Box(6, 3);
  screen.Box(12, 1);
  screen.Put(11, 3, Title);
  for (size_t k = 0; k < 3; ++k) screen.Put(lines[k].Column, 7 + k, lines[k].Text);
  screen.Put(exitLine.Column, 13, exitLine.Text);
  return screen.Text();
}

// The same screen cell by cell: glyphs, and the colour of every cell as a pipe-code letter (as
// RowColours reads them). A cell the run never wrote keeps the clear's white on black.
struct ExpectedCells {
  ExpectedScreen Glyphs;
  std::string Colours[25];

  ExpectedCells() {
    for (std::string& row : Colours) row = std::string(80, 'W');
  }
  void Put(size_t column, size_t row, const std::string& text, const std::string& letters) {
    Glyphs.Put(column, row, text);
    Colours[row - 1].replace(column - 1, letters.size(), letters);
  }
  // The last step of an expanding box in its four colours: width 67 from column 2. Gleams
  // follow edge characters 16, 33 and 55 of the top and bottom edges, 17, 37 and 55 of the
  // shadow row; each is three characters in the next, the current and the next colour.
  void Box(size_t y, size_t h, const char (&scheme)[5]) {
    const std::string first(1, scheme[0]), dark(1, scheme[3]);
    const std::string edge = EdgeColours(scheme, {16, 33, 55});
    Put(2, y, "\xDA" + Repeat(0xC4, 76) + "\xBF", first + edge + dark);
    for (size_t r = y + 1; r <= y + h; ++r) {
      Put(2, r, "\xB3" + Repeat(' ', 76) + "\xB3\xDB", first + std::string(76, scheme[0]) + "DD");
    }
    Put(2, y + h + 1, "\xC0" + Repeat(0xC4, 76) + "\xD9\xDB", first + edge + "DD");
    Put(2, y + h + 2, "  " + Repeat(0xDF, 77),
        first + first + EdgeColours(scheme, {17, 37, 55}) + dark);
  }
  static std::string EdgeColours(const char (&scheme)[5], const int (&gleams)[3]) {
    std::string letters;
    int j = 0;
    for (int r = 1; r <= 67; ++r) {
      letters += scheme[j];
      if (j < 3 && r == gleams[j]) {
        letters += {scheme[j + 1], scheme[j], scheme[j + 1]};
        ++j;
      }
    }
    return letters;
  }
};

// Boxes A and C in scheme 2, B in scheme 5; every text ends in white (the first colour of
// schemes 1, 6 and 3).
inline ExpectedCells FatalCells(const PlacedText (&lines)[3], const PlacedText& exitLine) {
  ExpectedCells cells;
  cells.Box(2, 1, "WRrD");
  cells.Box(6, 3, "CBbD");
  cells.Box(12, 1, "WRrD");
  const auto white = [](const std::string& text) {
    return Repeat('W', static_cast<int>(text.size()));
  };
  cells.Put(11, 3, Title, white(Title));
  for (size_t k = 0; k < 3; ++k)
    cells.Put(lines[k].Column, 7 + k, lines[k].Text, white(lines[k].Text));
  cells.Put(exitLine.Column, 13, exitLine.Text, white(exitLine.Text));
  return cells;
}

inline std::string CarrierLossScreen() {
  return FatalScreen({{31, "User Dropped Carrier"}, {30, "Returning to VirtualBBS"}, {41, ""}},
                     {32, "Error/Exit Code \xFE 5"});
}

}  // namespace rztest
