#pragma once
// Escape-sequence parser of the local ANSI terminal: ordinary characters go straight to the
// console; ESC "[" parameters final is collected and handed to AnsiExecute.
#include <cstdint>

#include "platform/short_string.h"

enum : uint8_t {
  StateText = 0,
  StateEscape = 1,
  StateBracket = 2,
  StateSeparator = 3,
  StateDigits = 4,
};

constexpr int AnsiRawCapacity = 10;
constexpr int AnsiMaxParams = 5;

using AnsiHook = void (*)();

struct AnsiParserState {
  uint8_t AnsiState = StateText;
  unsigned char AnsiRawBuffer[AnsiRawCapacity] = {};  // characters after the ESC, oldest first
  uint8_t AnsiRawCount = 0;
  ShortString<5> AnsiParamText[AnsiMaxParams];  // digits of parameters 1-5 ([0] is parameter 1)
  uint8_t AnsiParamCount = 1;                   // number of the parameter being collected
  AnsiHook AnsiFormFeedHook = nullptr;          // a host program may assign these
  AnsiHook AnsiBellHook = nullptr;
};

extern AnsiParserState AnsiParser;

void AnsiFeed(unsigned char ch);
void AnsiReset();
void AnsiSaveRaw(unsigned char ch);
bool AnsiTakeRaw(unsigned char& ch);
void AnsiAddDigit(unsigned char ch);
