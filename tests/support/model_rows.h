#pragma once
// A row of a console model read back: its glyphs, and its colours as pipe-code letters.
#include <cstdint>
#include <string>

#include "platform/console.h"

namespace rztest {

// Glyphs of a row, columns from..to (1-based, inclusive).
inline std::string RowText(const ConsoleModel& model, int row, int from, int to) {
  std::string text;
  for (int column = from; column <= to; ++column) {
    text += static_cast<char>(model.Cells[row - 1][column - 1].Glyph);
  }
  return text;
}

// Colours of a row as pipe-code letters; "." for black, "?" for anything with a background.
inline std::string RowColours(const ConsoleModel& model, int row, int from, int to) {
  static const char* letters = ".bgcrmywDBGCRMYW";
  std::string text;
  for (int column = from; column <= to; ++column) {
    const uint8_t attr = model.Cells[row - 1][column - 1].Attr;
    text += attr < 16 ? letters[attr] : '?';
  }
  return text;
}

}  // namespace rztest
