#pragma once
// Escape-sequence parser of the local ANSI terminal: ordinary characters go straight to the
// console; ESC "[" parameters final is collected and handed to AnsiExecute.
#include <cstdint>

#include "ansi/ansi_sequence.h"

enum class AnsiParseState : uint8_t {
  StateText = 0,
  StateEscape = 1,
  StateBracket = 2,
  StateSeparator = 3,
  StateDigits = 4,
};

struct AnsiParserState {
  AnsiSequence AnsiCollected;  // the sequence being collected, handed to AnsiExecute as it stands
  AnsiHostHooks AnsiHooks;     // survive AnsiReset
  AnsiParseState AnsiState = AnsiParseState::StateText;
};

extern AnsiParserState AnsiParser;

void AnsiFeed(unsigned char ch);
void AnsiReset();
void AnsiSaveRaw(unsigned char ch);
bool AnsiTakeRaw(unsigned char& ch);
void AnsiAddDigit(unsigned char ch);
