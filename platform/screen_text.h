#pragma once
// The screen model as text, the same on every host: the final screen for a standard output that
// is no terminal or console, and where a host's cursor goes when the run ends. Rows and columns
// are 1-based.

// The final screen as plain text: rows 1 to the last non-blank row, trailing blanks removed,
// each glyph as UTF-8 and lineEnd (one or two bytes) after each row. Returns the number of bytes
// written (cut at size).
unsigned long ScreenTextBuild(char* out, unsigned long size, const char* lineEnd,
                              unsigned long lineEndLength);

// Room for the text of a whole screen, its line ends CR LF.
constexpr unsigned long ScreenTextCapacity = 25 * (80 * 3 + 2);

// Glyphs 0x00 and 0xFF are drawn blank.
inline bool ScreenTextIsBlank(unsigned char glyph) {
  return glyph == ' ' || glyph == 0x00 || glyph == 0xFF;
}

// The last of rows 1..rows with a visible glyph in columns 1..columns; 0 when there is none.
int ScreenTextLastRow(int columns, int rows);

// The column of a row's last visible glyph; 0 for a blank row.
int ScreenTextRowEnd(int row);

// Whether every visible glyph lies in columns 1..columns of rows 1..rows.
bool ScreenTextFits(int columns, int rows);

// Where the host's cursor goes at the end of a run, so that what follows it (a shell's prompt)
// overwrites nothing: column 1 of the first row below both the model's cursor and the last row
// the host shows a visible glyph on (lastShownRow). On a host of fewer rows than that, its
// bottom row, scrolled up one line first if that row shows something.
struct ScreenEndPlace {
  int Row = 1;
  bool Scroll = false;
};
ScreenEndPlace ScreenTextEndPlace(int lastShownRow, int hostRows);
