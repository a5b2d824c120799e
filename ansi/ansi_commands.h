#pragma once
// Carries out one complete control sequence: cursor moves, erase, text mode, colours, the
// cursor-position report and save/restore of the cursor. The parser hands in everything a
// command needs; nothing here reads the parser's own state.
#include <cstdint>

#include "ansi/ansi_sequence.h"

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

// Carries out a complete sequence; the hooks are those of the host, for a form feed or bell
// in a sequence shown as text.
void AnsiExecute(unsigned char final, const AnsiSequence& sequence, const AnsiHostHooks& hooks);
void AnsiConvertParams(unsigned char final, const AnsiSequence& sequence);
void AnsiGotoClamped(int16_t column, int16_t row);
void AnsiClearRegion(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void AnsiClearColumns(int16_t from, int16_t to);
// Hands "ESC [ row ; column R" to the host's output hook.
void AnsiReportPosition(const AnsiHostHooks& hooks);
