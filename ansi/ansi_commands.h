#pragma once
// Carries out one complete control sequence: cursor moves, erase, text mode, colours, the
// cursor-position report and save/restore of the cursor. The parser hands in everything a
// command needs; nothing here reads the parser's own state.
#include <cstdint>

#include "platform/short_string.h"

constexpr int AnsiRawCapacity = 10;
constexpr int AnsiMaxParams = 5;

using AnsiHook = void (*)();

// What the parser collects of a sequence, and the hooks for a form feed or bell; AnsiExecute
// is handed a complete one and reads nothing else of the parser.
struct AnsiSequence {
  unsigned char AnsiRawBuffer[AnsiRawCapacity] = {};  // characters after the ESC, oldest first
  uint8_t AnsiRawCount = 0;
  ShortString<5> AnsiParamText[AnsiMaxParams];  // digits of parameters 1-5 ([0] is parameter 1)
  uint8_t AnsiParamCount = 1;                   // number of the parameter being collected, 1-5
  AnsiHook AnsiFormFeedHook = nullptr;          // a host program may assign these
  AnsiHook AnsiBellHook = nullptr;
};

struct AnsiCommandState {
  int16_t AnsiParam[AnsiMaxParams] = {};        // [0] is parameter 1
  bool AnsiParamDefaulted[AnsiMaxParams] = {};  // the parameter text was empty
  bool AnsiModeLock = true;                     // "h" and "l" do nothing while set
  bool AnsiEraseDefaultZero = false;            // a missing "J" parameter: 0 when set, else 2
  bool AnsiReverseNoBlink = true;               // clear blink after every reverse-video swap
  uint16_t AnsiScreenWidth = 80;
  uint16_t AnsiScreenHeight = 25;
  bool AnsiReverse = false;
  bool AnsiBold = false;
  uint8_t AnsiSavedColumn = 1;
  uint8_t AnsiSavedRow = 1;
};

extern AnsiCommandState AnsiCommand;

// Part of AnsiReset: every AnsiParamDefaulted back to false. Inline, since it runs after every
// sequence.
inline void AnsiClearDefaulted() {
  for (bool& defaulted : AnsiCommand.AnsiParamDefaulted) defaulted = false;
}

void AnsiExecute(unsigned char final, const AnsiSequence& sequence);
void AnsiConvertParams(unsigned char final, const AnsiSequence& sequence);
void AnsiGotoClamped(int16_t column, int16_t row);
void AnsiClearRegion(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void AnsiClearColumns(int16_t from, int16_t to);
void AnsiReportPosition();
