#pragma once
// The final screen as plain text, for a standard output that is no terminal or console: rows 1
// to the last non-blank row, trailing blanks removed, each glyph as UTF-8 and "\n" after each
// row. Returns the number of bytes written (cut at size).
unsigned long ScreenTextBuild(char* out, unsigned long size);

// Room for the text of a whole screen.
constexpr unsigned long ScreenTextCapacity = 25 * (80 * 3 + 1);
