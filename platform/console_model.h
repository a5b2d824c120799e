#pragma once
// The PC text screen: an in-memory model of 25 rows of 40 or 80 cells, each a code-page-437
// glyph and a text attribute. The model is the truth; the presenter mirrors it onto the host.
// All positions are 1-based (column, row), (1,1) top left.
//
// The operations here change the model and nothing else: no pending-error or Ctrl-Break test.
// The console's own operations (console.h) add those; the runtime error report and the "^C"
// write with these directly.
#include <cstdint>

constexpr int ConsoleRowCount = 25;
constexpr int ConsoleMaxColumns = 80;
constexpr uint8_t ConsoleDefaultAttr = 0x07;

struct ConsoleCell {
  unsigned char Glyph;
  uint8_t Attr;
};
constexpr ConsoleCell ConsoleBlankCell{' ', ConsoleDefaultAttr};

// Its start values are ConsoleReset's. Until then it is all zero, so that it takes no room in
// the DOS program file; every start-up resets it first.
struct ConsoleModel {
  ConsoleCell Cells[ConsoleRowCount][ConsoleMaxColumns];  // [row-1][column-1]
  uint8_t Columns;                                        // 40 or 80, set by the text mode
  uint8_t Mode;                                           // current text mode 0-3
  uint8_t CursorColumn;
  uint8_t CursorRow;
  bool CursorVisible;
  uint8_t StartupAttr;   // the attribute ScreenAttr returns to on mode select
  uint32_t BellCount;    // bells sounded so far (the presenter rings them)
  uint32_t ChangeCount;  // bumped on every visible change, for the presenter
};

extern ConsoleModel Console;
// The attribute in which characters are written and cleared cells are filled.
extern uint8_t ScreenAttr;

// Back to the start-up state: blank 80x25 screen in attribute 07, cursor (1,1) visible.
void ConsoleReset();

// Counts one visible change and tells the view. Every change below calls it; so does anything
// else that changes what the screen shows (the cursor shape).
void ConsoleNoteChange();

void ConsoleWriteCharRaw(unsigned char ch);  // 7 bell, 8 back, 10 down, 13 column 1; others drawn
void ConsoleWriteLineEndRaw();               // carriage return, then line feed
void ConsoleGotoXYRaw(uint8_t column, uint8_t row);  // off-screen or 0: the cursor stays
void ConsoleClearScreenRaw();
void ConsoleClearToEolRaw();
void ConsoleSelectModeRaw(uint8_t mode);  // 0-3; other values do nothing

uint8_t ConsoleWhereX();
uint8_t ConsoleWhereY();
