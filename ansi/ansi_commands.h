#pragma once
// Carries out one complete control sequence: cursor moves, erase, text mode, colours, the
// cursor-position report and save/restore of the cursor.
#include <cstdint>

struct AnsiCommandState {
  int16_t AnsiParam[5] = {};          // [0] is parameter 1
  bool AnsiParamDefaulted[5] = {};    // the parameter text was empty
  bool AnsiModeLock = true;           // "h" and "l" do nothing while set
  bool AnsiEraseDefaultZero = false;  // a missing "J" parameter: 0 when set, else 2
  bool AnsiReverseNoBlink = true;     // clear blink after every reverse-video swap
  uint16_t AnsiScreenWidth = 80;
  uint16_t AnsiScreenHeight = 25;
  bool AnsiReverse = false;
  bool AnsiBold = false;
  uint8_t AnsiSavedColumn = 1;
  uint8_t AnsiSavedRow = 1;
};

extern AnsiCommandState AnsiCommand;

void AnsiExecute(unsigned char final);
void AnsiConvertParams(unsigned char final);
void AnsiGotoClamped(int16_t column, int16_t row);
void AnsiClearRegion(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void AnsiClearColumns(int16_t from, int16_t to);
void AnsiReportPosition();
